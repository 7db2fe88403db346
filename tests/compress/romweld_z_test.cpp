// romweld -z end to end: the rules pick each file's encoding, the image
// holds the streams and says format version 2, every stream decodes (with
// the tests' own decoder) to the file it came from, and an image without
// encoded files is the one romweld has always written.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "image/image_format.h"
#include "support/bios_stream_reference.h"
#include "support/fixture_tree.h"
#include "support/huffman_reference.h"
#include "support/packed_image.h"
#include "support/process.h"

namespace {

using namespace test_support;

// Subtracted from each record's address to turn it into an offset into the image bytes; read_image
// and walk_table depend on every address being at or above it.
constexpr std::uint32_t BASE = 0x08000000;

// One file of a packed image as its record describes it.
struct packed_file {
    // Slash-joined from the root as walk_table builds it, so it can be looked up in the map that
    // mixed_tree returns.
    std::string path;
    // Byte 2 of the record: 0 for a file stored as it is, otherwise the type byte its stream
    // starts with, which expect_stream_of checks.
    std::uint8_t encoding;
    // Byte 3 of the record, which every test here expects to stay 0.
    std::uint8_t reserved;
    // The entry.size bytes after the name: a stream when encoding is nonzero, else the file
    // itself.
    bytes data;
};

// The format version byte, every file in table order, and the encoding byte of each directory
// record so the tests can check -z never sets it.
struct image_view {
    std::uint8_t version = 0;
    std::vector<packed_file> files;
    std::vector<std::uint8_t> directory_encodings;
};

// Steps through a table of 16-byte records and recurses into each directory where it meets it, so
// files come out depth first in the order romweld packed them; AutoChoosesPerFile and
// FirstMatchingRuleDecides compare against that order.
void walk_table(const bytes& image, std::uint32_t table, std::uint32_t size, const std::string& prefix,
                image_view& view) {
    for (std::uint32_t at = table; at < table + size; at += 16) {
        romweld_dir_entry entry = romweld_decode_dir_entry(image.data() + at);
        // The record's address points at its name, read as a NUL-terminated string; the data
        // begins name_length bytes past the start of the name.
        std::uint32_t name = entry.address - BASE;
        std::string path = prefix + reinterpret_cast<const char*>(image.data() + name);
        std::uint32_t data = name + entry.name_length;
        if (entry.kind == ROMWELD_KIND_DIRECTORY) {
            view.directory_encodings.push_back(image[at + 2]);
            // A directory's data is its own table of entry.size bytes of records, and its children
            // get the directory's path plus a slash.
            walk_table(image, data, entry.size, path + "/", view);
        } else {
            view.files.push_back(
                {path, image[at + 2], image[at + 3], bytes(image.begin() + data, image.begin() + data + entry.size)});
        }
    }
}

// Reads an image whose system image took system_size bytes; the image's
// own structure is trusted (romweld wrote it).
image_view read_image(const bytes& image, std::size_t system_size) {
    // The header starts at the system image's size rounded up to 16: 1000 bytes gives 1008, the
    // same sum NoEncodedFileNoChange uses.
    std::size_t header = (system_size + 15) / 16 * 16;
    image_view view;
    // at() throws instead of reading past a truncated image.
    view.version = image.at(header + 2);
    // The root directory's record follows the header's first 16 bytes.
    romweld_dir_entry root = romweld_decode_dir_entry(image.data() + header + 16);
    walk_table(image, root.address - BASE, root.size, "", view);
    return view;
}

class RomweldCompress : public ::testing::Test {
protected:
    // SOURCE_DATE_EPOCH is cleared so that only tests passing it through process_options get a
    // fixed build time.
    void SetUp() override {
        unset_environment("SOURCE_DATE_EPOCH");
        fs::create_directories(root());
        write_file(system(), system_bytes());
    }
    // Used both to write system.gba and to size it in built_image, so the two cannot disagree.
    static bytes system_bytes() { return pattern(1000, 3); }
    fs::path root() const { return dir_ / "root"; }
    fs::path system() const { return dir_ / "system.gba"; }
    fs::path output() const { return dir_ / "out.gba"; }

    // romweld -s system.gba -o out.gba, the words, then root.
    process_result build(std::vector<std::string> words, process_options options = {}) {
        // The paths are relative because the process runs with the temporary directory as its
        // working directory.
        words.insert(words.begin(), {ROMWELD_BINARY, "-s", "system.gba", "-o", "out.gba"});
        words.push_back("root");
        options.directory = dir_.path().string();
        return run_process(words, options);
    }
    image_view built_image() { return read_image(read_file(output()), system_bytes().size()); }

    // Files whose best encodings differ: nothing, too little to compress,
    // runs, repeats, prose, noise.
    // In the order romweld packs them (by name, depth first).
    std::map<std::string, bytes> mixed_tree() {
        // Scrambled with a multiply and a square of the index so few repeats remain; auto is
        // expected to store it as it is.
        bytes noise = pattern(3000, 7);
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(noise[i] * 131 + i * i * 7);
        std::string prose;
        for (int i = 0; i < 40; ++i)
            prose += "The quick brown fox jumps over the lazy dog " + std::to_string(i % 7) + ". ";
        // Quiet 8-bit sound: samples near the middle, few of them common.
        bytes sound(2000);
        // Mostly within 4 of 128, with some samples lifted by 20: few distinct values with skewed
        // counts, the case where auto picks 8-bit Huffman.
        for (std::size_t i = 0; i < sound.size(); ++i)
            sound[i] = static_cast<std::uint8_t>(128 + static_cast<int>(noise[i % noise.size()] % 9) - 4 +
                                                 (noise[(i * 7) % noise.size()] % 5 == 0 ? 20 : 0));
        // 4115 bytes of ABAB, more than a 4096-byte window.
        bytes pairs(4096 + 19);
        for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = "AB"[i % 2];
        std::map<std::string, bytes> files = {
            {"empty", {}},
            {"one", {0x42}},
            {"gfx/run", bytes(131, 0x11)},
            {"gfx/tiles/ab", pairs},
            {"text/prose.txt", bytes(prose.begin(), prose.end())},
            {"noise.bin", noise},
            {"sound.pcm", sound},
        };
        // The returned map uses the same slash-joined paths walk_table produces, so tests look
        // files up by packed path.
        for (const auto& [path, contents] : files) write_file(root() / path, contents);
        return files;
    }

    temp_dir dir_;
};

// The stream's type byte must equal the record's encoding, and the decoder must rebuild the file
// without ever referring to the byte just before.
void expect_stream_of(const packed_file& file, const bytes& contents) {
    ASSERT_GE(file.data.size(), 4u) << file.path;
    EXPECT_EQ(file.data[0], file.encoding) << file.path;
    decoded_stream decoded = decode_bios_stream(file.data);
    EXPECT_EQ(decoded.fault, "") << file.path;
    EXPECT_EQ(decoded.previous_byte_references, 0u) << file.path;
    EXPECT_EQ(decoded.bytes, contents) << file.path;
}

TEST_F(RomweldCompress, EveryMethodOnEveryKindOfFile) {
    auto files = mixed_tree();
    struct case_t {
        const char* method;
        std::uint8_t encoding;  // for every file; 0xFF: the smallest of them all
    };
    for (const case_t& c : {case_t{"lz77", 0x10}, case_t{"rle", 0x30}, case_t{"huff4", 0x24}, case_t{"huff8", 0x28},
                            case_t{"auto", 0xFF}, case_t{"none", 0}}) {
        // Each pass overwrites out.gba, so built_image reads only this method's image.
        process_result result = build({"-z", std::string(c.method) + ":**"});
        ASSERT_EQ(result.status, 0) << c.method << ": " << result.err;
        image_view image = built_image();
        ASSERT_EQ(image.files.size(), files.size()) << c.method;
        bool any_encoded = false;
        for (const packed_file& file : image.files) {
            ASSERT_EQ(files.count(file.path), 1u) << file.path;
            const bytes& contents = files[file.path];
            EXPECT_EQ(file.reserved, 0) << c.method << " " << file.path;
            // A fixed method must encode every file with its own type byte, even the empty file,
            // which then takes more room than storing it.
            if (c.encoding != 0xFF) {
                EXPECT_EQ(file.encoding, c.encoding) << c.method << " " << file.path;
            }
            if (file.encoding == 0) {
                EXPECT_EQ(file.data, contents) << c.method << " " << file.path;
            } else {
                expect_stream_of(file, contents);
                any_encoded = true;
            }
            // Auto must land on the smallest of storing as is and the four streams, each size
            // taken from the tests' own independent optimum.
            if (c.encoding == 0xFF) {
                std::size_t smallest =
                    std::min({contents.size(), smallest_lz77_stream(contents), smallest_rle_stream(contents),
                              smallest_huffman_stream(contents, 4), smallest_huffman_stream(contents, 8)});
                EXPECT_EQ(file.data.size(), smallest) << file.path;
            }
        }
        // Version 2 exactly when some file holds a stream, so none and an auto run with nothing
        // encoded give 1.
        EXPECT_EQ(image.version, any_encoded ? 2 : 1) << c.method;
        for (std::uint8_t encoding : image.directory_encodings) EXPECT_EQ(encoding, 0) << c.method;
    }
}

TEST_F(RomweldCompress, AutoChoosesPerFile) {
    mixed_tree();
    ASSERT_EQ(build({"-z", "auto:**"}).status, 0);
    std::vector<std::pair<std::string, std::uint8_t>> chosen;
    for (const packed_file& file : built_image().files) chosen.emplace_back(file.path, file.encoding);
    // empty and one stay stored because a stream needs at least a 4-byte header, more than their 0
    // or 1 byte.
    std::vector<std::pair<std::string, std::uint8_t>> expected = {
        {"empty", 0},     {"gfx/run", 0x30}, {"gfx/tiles/ab", 0x10},
        {"noise.bin", 0}, {"one", 0},        {"sound.pcm", 0x28}, {"text/prose.txt", 0x10}};
    EXPECT_EQ(chosen, expected);
}

// Files that -z compresses are read ahead and encoded by workers while
// earlier ones are written; a fault among them is still reported at its
// turn, as the last line of the listing, and a FIFO is never opened.
TEST_F(RomweldCompress, FaultsAmongFilesReadAheadAreReportedInTurn) {
    std::string prose;
    // Repetitive contents so auto compresses these files and they go through the read-ahead
    // workers.
    for (int i = 0; i < 400; ++i) prose += "tile row " + std::to_string(i % 9) + "; ";
    struct {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> make;
        bool listed;  // an entry whose status cannot be read has no listing line
        std::string err;
    } cases[] = {
        {"name of 240 bytes", std::string(240, 'm'), [](const fs::path& at) { write_file(at, std::string("x")); }, true,
         "romweld: " + native_path("root/" + std::string(240, 'm')) + ": name too long.\n"},
#ifndef _WIN32
        {"fifo", "m", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, true,
         "romweld: root/m: is not a file.\n"},
        {"dangling link", "m", [](const fs::path& at) { fs::create_symlink("nowhere", at); }, false,
         "root/m: No such file or directory\n"},
#endif
    };
    for (const auto& c : cases) {
        fs::remove_all(root());
        std::string listing;
        // a to h sort before the faulty entry and are listed before it; s to z sort after it and,
        // though read ahead, must leave no trace in the output.
        for (char letter : std::string("abcdefgh")) {
            write_file(root() / std::string(1, letter), prose + letter);
            listing += std::string("  ") + letter + " \n";
        }
        for (char letter : std::string("stuvwxyz")) write_file(root() / std::string(1, letter), prose + letter);
        // Makes the faulty entry; its name sorts between h and s in each case.
        c.make(root() / c.name);
        process_result result = build({"-z", "auto:**"});
        EXPECT_EQ(result.status, 1) << c.what;
        // A listed entry prints its line before its fault stops the build; one whose status cannot
        // be read prints nothing.
        EXPECT_EQ(result.out, c.listed ? listing + "  " + c.name + " \n" : listing) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
    }
}

TEST_F(RomweldCompress, FirstMatchingRuleDecides) {
    mixed_tree();
    ASSERT_EQ(build({"-z", "none:gfx/tiles/**", "-z", "rle:gfx/**", "-z", "lz77:*.txt", "-z", "lz77:text/*", "-z",
                     "huff4:*.pcm"})
                  .status,
              0);
    std::vector<std::pair<std::string, std::uint8_t>> chosen;
    for (const packed_file& file : built_image().files) chosen.emplace_back(file.path, file.encoding);
    std::vector<std::pair<std::string, std::uint8_t>> expected = {
        {"empty", 0}, {"gfx/run", 0x30}, {"gfx/tiles/ab", 0},        {"noise.bin", 0},
        {"one", 0},   {"sound.pcm", 0x24}, {"text/prose.txt", 0x10}};
    EXPECT_EQ(chosen, expected);
}

// Without an encoded file the image is the one romweld writes without -z,
// byte for byte, and stays format version 1.
TEST_F(RomweldCompress, NoEncodedFileNoChange) {
    mixed_tree();
    process_options fixed;
    // A fixed build time makes two builds comparable byte for byte.
    fixed.environment = {{"SOURCE_DATE_EPOCH", "1700000000"}};
    ASSERT_EQ(build({}, fixed).status, 0);
    bytes plain = read_file(output());
    // The version byte of the header that starts at 1008, the 1000-byte system image rounded up to
    // 16.
    EXPECT_EQ(plain[(1000 + 15) / 16 * 16 + 2], 1);
    for (std::vector<std::string> words : {std::vector<std::string>{"-z", "none:**"},
                                           std::vector<std::string>{"-z", "lz77:nothing/**", "-z", "rle:*.none"},
                                           std::vector<std::string>{"-z", "auto:noise.bin"}}) {
        ASSERT_EQ(build(words, fixed).status, 0) << words[1];
        EXPECT_EQ(read_file(output()), plain) << words[1];
    }
}

TEST_F(RomweldCompress, ReproducesTheEncodedGoldenImage) {
    make_encoded_golden_tree(root());
    write_file(system(), golden_system_image());
    process_options fixed;
    fixed.environment = {{"SOURCE_DATE_EPOCH", std::to_string(GOLDEN_BUILD_TIME)}};
    std::vector<std::string> words;
    for (const char* rule : ENCODED_GOLDEN_RULES) words.insert(words.end(), {"-z", rule});
    process_result result = build(words, fixed);
    ASSERT_EQ(result.status, 0) << result.err;
    // The listing indents by depth and marks a directory with a trailing backslash.
    EXPECT_EQ(result.out, "  a.txt \n  gfx\\\n    ab \n  zeros \n");
    EXPECT_EQ(read_file(output()), read_file(encoded_golden_image_path()));
}

// The committed encoded example holds what docs/format.md says it does.
TEST(EncodedGoldenImage, HoldsTheDocumentedStreams) {
    image_view image = read_image(read_file(encoded_golden_image_path()), golden_system_image().size());
    EXPECT_EQ(image.version, 2);
    ASSERT_EQ(image.files.size(), 3u);
    EXPECT_EQ(image.files[0].path, "a.txt");
    EXPECT_EQ(image.files[0].encoding, 0);
    EXPECT_EQ(image.files[0].data, bytes({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(image.files[1].path, "gfx/ab");
    // 0x10 and 0x30 are the LZ77 and RLE type bytes, as EveryMethodOnEveryKindOfFile maps the
    // methods.
    EXPECT_EQ(image.files[1].encoding, 0x10);
    EXPECT_EQ(image.files[1].data, bytes({0x10, 0x14, 0x00, 0x00, 0x20, 'A', 'B', 0xF0, 0x01}));
    EXPECT_EQ(image.files[2].path, "zeros");
    EXPECT_EQ(image.files[2].encoding, 0x30);
    EXPECT_EQ(image.files[2].data, bytes({0x30, 0x28, 0x00, 0x00, 0xA5, 0x00}));
}

TEST_F(RomweldCompress, MalformedRuleStopsBeforeAnythingIsWritten) {
    mixed_tree();
    struct case_t {
        std::vector<std::string> words;
        const char* message;
    };
    const case_t cases[] = {
        {{"-z", "zip:**"}, "romweld: -z zip:**: unknown method 'zip' (lz77, rle, huff4, huff8, auto or none).\n"},
        {{"-z", "lz77"}, "romweld: -z lz77: no ':' between the method and the pattern.\n"},
        {{"-z", "auto:**", "-z", "rle:"}, "romweld: -z rle:: empty pattern.\n"},
        {{"-z", "rle:gfx/[a"}, "romweld: -z rle:gfx/[a: '[' without a closing ']'.\n"},
    };
    for (const case_t& c : cases) {
        // out.gba is seeded with keep so the check afterwards shows romweld stopped before
        // replacing it.
        write_file(output(), std::string("keep"));
        process_result result = build(c.words);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(read_file(output()), bytes({'k', 'e', 'e', 'p'})) << c.message;
    }
    // A rule with no value is a bad command line.
    process_result result = run_process({ROMWELD_BINARY, "-z"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("Usage: romweld", 0), 0u) << result.err;
}

// A BIOS stream holds its decoded size in 24 bits.
TEST_F(RomweldCompress, SixteenMebibytesCannotBeAStream) {
    // The first size that a 24-bit decoded-size field cannot hold.
    constexpr std::uint64_t SIXTEEN_MIB = 0x1000000;
    write_file(root() / "big", std::string());
    // Growing the empty file this way fills it with zero bytes.
    fs::resize_file(root() / "big", SIXTEEN_MIB);
    for (const char* rule : {"lz77:**", "rle:big"}) {
        // Both fixed methods must refuse the file, and the build fails.
        process_result result = build({"-z", rule});
        EXPECT_EQ(result.status, 1) << rule;
        EXPECT_EQ(result.err,
                  "romweld: " + native_path("root/big") + ": too large for a compressed stream (16 MiB or more).\n")
            << rule;
    }
    // Auto falls back to storing the file, so the build succeeds and the image stays version 1.
    process_result result = build({"-z", "auto:**"});
    ASSERT_EQ(result.status, 0) << result.err;
    image_view image = built_image();
    ASSERT_EQ(image.files.size(), 1u);
    EXPECT_EQ(image.files[0].encoding, 0);
    EXPECT_EQ(image.files[0].data.size(), SIXTEEN_MIB);
    EXPECT_EQ(image.version, 1);

    // One byte less is the largest stream.
    fs::resize_file(root() / "big", SIXTEEN_MIB - 1);
    ASSERT_EQ(build({"-z", "rle:**"}).status, 0);
    image = built_image();
    ASSERT_EQ(image.files.size(), 1u);
    EXPECT_EQ(image.files[0].encoding, 0x30);
    expect_stream_of(image.files[0], bytes(SIXTEEN_MIB - 1, 0));
}

}  // namespace
