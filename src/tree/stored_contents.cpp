/*
 * Writes one file's contents into the image, either copied unchanged from the open file or read
 * whole and written as the stream store_contents builds. Both paths end on a boundary and return
 * the record's size and encoding byte.
 */
#include "tree/stored_contents.h"

#include <vector>

#include "cli/messages.h"
#include "compress/bios_stream.h"
#include "image/image_format.h"
#include "image/output_stream.h"

namespace romweld {

namespace {

std::vector<std::uint8_t> read_whole(std::FILE* source, const char* path, std::uint64_t length) {
    std::vector<std::uint8_t> contents(static_cast<std::size_t>(length));
    if (std::fread(contents.data(), 1, contents.size(), source) != contents.size()) {
        if (std::ferror(source)) report_system_error(path);
        // A short read is reported as a system error when the stream has its error flag set,
        // otherwise as a file shorter than its listed length.
        report_failure(path, "file is shorter than its listed length");
    }
    return contents;
}

}  // namespace

stored_file_data write_stored_contents(std::FILE* source, const char* path, std::uint64_t length,
                                       compression_method method) {
    bool fits = fits_stream(length);
    if (method == compression_method::none || (method == compression_method::automatic && !fits)) {
        copy_file(source, path, length);
        return {static_cast<std::uint32_t>(length), ROMWELD_ENCODING_RAW};
    }
    if (!fits) fatal("%s: too large for a compressed stream (16 MiB or more).", path);
    std::vector<std::uint8_t> contents = read_whole(source, path, length);
    return write_encoded_contents(contents, *store_contents(method, contents));
}

stored_file_data write_encoded_contents(const std::vector<std::uint8_t>& contents, const stored_contents& stored) {
    // A raw result writes the caller's contents rather than the stream, so the recorded size is
    // then the contents' size.
    const std::vector<std::uint8_t>& data = stored.encoding == ROMWELD_ENCODING_RAW ? contents : stored.stream;
    write_block(data.data(), data.size());
    skip_to_boundary(data.size());
    return {static_cast<std::uint32_t>(data.size()), stored.encoding};
}

}  // namespace romweld
