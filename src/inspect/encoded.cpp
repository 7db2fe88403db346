/*
 * Names encodings and follows encoded files' streams through romweld_check_stream, turning a bad
 * stream into a violation at the byte the decoder had read to. It decodes file contents with
 * romweld_decode once the same check passes. check_tree_and_streams wraps walk_tree so that one
 * walk both checks the tree and follows each file's stream.
 */
#include "inspect/encoded.h"

#include <cinttypes>
#include <cstdio>

namespace romweld {

std::string encoding_name(std::uint32_t encoding) {
    switch (encoding) {
        case ROMWELD_ENCODING_RAW: return "raw";
        case ROMWELD_ENCODING_LZ77: return "lz77";
        case ROMWELD_ENCODING_RLE: return "rle";
        case ROMWELD_ENCODING_HUFFMAN4: return "huff4";
        case ROMWELD_ENCODING_HUFFMAN8: return "huff8";
    }
    char text[8];
    // Only the low byte is shown: an unknown 0x107 becomes "0x07".
    std::snprintf(text, sizeof text, "0x%02" PRIx32, encoding & 0xFFu);
    return text;
}

bool image_may_hold_encoded_files(const romweld_fs& fs) {
    // The byte two past the header start holds the version.
    return fs.region[fs.header_offset + 2] == ROMWELD_HEADER_VERSION_ENCODED;
}

std::optional<violation> check_encoded_file(const romweld_fs& fs, const romweld_entry& file, const std::string& path) {
    if (file.encoding == ROMWELD_ENCODING_RAW) return std::nullopt;
    std::uint32_t offset = static_cast<std::uint32_t>(file.data - fs.region);
    std::string subject = escape_for_terminal(path) + ": " + encoding_name(file.encoding) + " stream";
    romweld_stream_report report;
    // The reported offset is where the stream's data starts plus how far the decoder had read when
    // it stopped.
    if (romweld_check_stream(&fs, &file, &report) != ROMWELD_OK)
        return violation{offset + report.read, subject + ": " + (report.problem ? report.problem : "not decodable") +
                                                   " (decoded " + std::to_string(report.written) + " of " +
                                                   std::to_string(romweld_decoded_size(&file)) + " bytes)"};
    if (report.near_references > 0)
        return violation{offset, subject + ": " + std::to_string(report.near_references) +
                                     " references to the byte just before, which the Vram calls cannot decode"};
    return std::nullopt;
}

std::optional<violation> check_tree_and_streams(const romweld_fs& fs, const romweld_entry& top,
                                                const entry_visitor& visit) {
    std::optional<violation> stream_problem;
    auto follow = [&](const romweld_entry& entry, const std::string& path, bool leaving) {
        // Only the first failing stream is kept, and streams are followed only on entry to a file,
        // never on leaving a directory.
        if (!leaving && !stream_problem && !romweld_is_directory(&entry))
            stream_problem = check_encoded_file(fs, entry, path);
        if (visit) visit(entry, path, leaving);
    };
    // A fault in the tree is returned ahead of any stream problem, even one met earlier in the
    // walk.
    if (auto problem = walk_tree(fs, top, "", follow)) return problem;
    return stream_problem;
}

bool decoded_contents(const romweld_fs& fs, const romweld_entry& file, std::vector<std::uint8_t>& contents,
                      std::string& error) {
    std::uint32_t size = romweld_decoded_size(&file);
    contents.resize(size);
    romweld_stream_report report;
    romweld_status status = romweld_check_stream(&fs, &file, &report);
    // Decoding runs only on a stream the check accepted; contents already has its decoded size.
    if (status == ROMWELD_OK) status = romweld_decode(&fs, &file, contents.data(), size);
    if (status == ROMWELD_OK) return true;
    error =
        encoding_name(file.encoding) + " stream: " + (report.problem ? report.problem : romweld_status_text(status));
    return false;
}

}  // namespace romweld
