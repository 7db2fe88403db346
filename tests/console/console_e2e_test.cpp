// The real client: the example GBA program, with a fixture tree packed onto
// it by romweld, runs in the emulator and reports every entry it reads
// through the reader. The report must match the tree on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "reader/romweld_fs.h"
#include "support/bios_stream_reference.h"
#include "support/bios_streams.h"
#include "support/fixture_tree.h"
#include "support/process.h"
#include "support/token_streams.h"
#include "compress/huffman_encoder.h"

extern "C" {
#include "crc32.h"
}

namespace {

using namespace test_support;

std::string crc_text(const bytes& contents) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", crc32_of(contents.data(), static_cast<std::uint32_t>(contents.size())));
    return crc;
}

// The "M" line the program writes for a file of these contents: decoded
// into each memory's area (size, destination offset) as examples/console/main.c
// lists them, after the area is filled with 0x5A, and the CRC-32 taken from
// the area's start to 3 bytes past the contents; "!<status>" for a stream
// that fails with that status.
std::string memory_line(const bytes& contents, const std::string& path, int failure = 0) {
    static const struct {
        std::size_t size, offset;
    } memories[] = {{192 * 1024, 1}, {2048, 2}, {0x4000, 1}, {0x4000, 2}, {0x400, 2}, {0x400, 0}};
    std::string line = "M";
    for (const auto& m : memories) {
        if (contents.size() > m.size - m.offset - 3) {
            line += " -";
        } else if (failure != 0) {
            line.append(" !").append(std::to_string(failure));
        } else {
            bytes area(m.offset, 0x5A);
            area.insert(area.end(), contents.begin(), contents.end());
            area.insert(area.end(), 3, 0x5A);
            line.append(" ").append(crc_text(area));
        }
    }
    return line.append(" ").append(path);
}

// The "Z" line the program writes for an encoded file: its contents
// decoded by the BIOS's Wram and Vram calls, "-" for a call that refuses it
// (the Vram calls take only an even size and no reference to the byte just
// before; a Huffman stream goes to HuffUnComp either way) or for a stream
// that fails with a status.
std::string bios_line(std::uint8_t encoding, const bytes& contents, const std::string& path, int failure = 0,
                      bool refers_to_previous_byte = false) {
    const char* word = encoding == LZ77 ? "lz77" : encoding == RLE ? "rle" : encoding == HUFF4 ? "huff4" : "huff8";
    bool huffman = encoding == HUFF4 || encoding == HUFF8;
    std::string crc = failure ? "-" : crc_text(contents);
    bool vram = !failure && (huffman || (contents.size() % 2 == 0 && !refers_to_previous_byte));
    return std::string("Z ") + word + " " + crc + " " + (vram ? crc : "-") + " " + path;
}

// The report's lines after the mount line, sorted, without the lines naming
// a path the program was compiled against that the image lacks: those go to
// missing, sorted, path alone.
std::vector<std::string> console_lines(const std::string& out, std::vector<std::string>& missing) {
    const std::string missing_mark = "E missing ";
    std::istringstream text(out);
    std::string first;
    std::getline(text, first);
    EXPECT_EQ(first.rfind("mount 08", 0), 0u) << out;
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind(missing_mark, 0) == 0)
            missing.push_back(line.substr(missing_mark.size()));
        else
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::sort(missing.begin(), missing.end());
    return lines;
}

// The paths below root, '/'-separated.
std::vector<std::string> tree_paths(const fs::path& root) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> host_report(const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string path = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            lines.push_back("D " + path);
        } else {
            bytes contents = read_file(entry.path());
            lines.push_back("F " + std::to_string(contents.size()) + " " + crc_text(contents) + " " + path);
            lines.push_back(memory_line(contents, path));
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(ConsoleEndToEnd, Crc32MatchesTheStandardCheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(crc32_of(reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
}

TEST(ConsoleEndToEnd, ProgramReadsEveryPackedEntry) {
    temp_dir dir;
    fs::path root = dir / "tree";
    write_file(root / "a", pattern(1, 1));
    write_file(root / "empty.bin", std::string());
    write_file(root / "music" / "title.bin", pattern(70000, 2));
    write_file(root / "levels" / "world1" / "1-1.lvl", pattern(300, 3));
    write_file(root / "levels" / "world1" / "1-2.lvl", pattern(16, 4));
    write_file(root / "levels" / std::string(239, 'n'), pattern(45, 5));
    fs::create_directories(root / "empty_dir");
    fs::create_directories(root / "levels" / "world2");

    fs::path image = dir / "game.gba";
    process_result pack =
        run_process({ROMWELD_BINARY, "-s", ROMWELD_EXAMPLE_PROGRAM, "-o", image.string(), root.string()});
    ASSERT_EQ(pack.status, 0) << pack.err;

    fs::path screen = dir / "screen.png";
    process_result run = run_process({GBA_RUN_BINARY, "--screenshot", screen.string(), image.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::file_size(screen) > 0);

    std::vector<std::string> missing;
    EXPECT_EQ(console_lines(run.out, missing), host_report(root));

    // The program was compiled against the paths of the example's own tree:
    // it names each of them that this tree lacks, and no other.
    const std::vector<std::string> compiled = tree_paths(ROMWELD_EXAMPLE_ASSETS), packed = tree_paths(root);
    std::vector<std::string> expected_missing;
    std::set_difference(compiled.begin(), compiled.end(), packed.begin(), packed.end(),
                        std::back_inserter(expected_missing));
    EXPECT_FALSE(expected_missing.empty());
    EXPECT_EQ(missing, expected_missing);
}

// Encoded files on the console: each decoded by romweld_decode and by the
// BIOS's Wram and Vram calls (the emulator's BIOS) must give the CRC-32 the
// host computes from the original bytes.
TEST(ConsoleEndToEnd, ProgramDecodesEveryEncodedEntryWithTheBiosAndTheReader) {
    bytes tiles;
    for (int tile = 0; tile < 64; ++tile)
        for (int row = 0; row < 32; ++row)
            tiles.push_back(static_cast<std::uint8_t>(row % 4 == 0 ? tile : 0x11 * (row % 3)));
    bytes map(2048, 0);
    for (std::size_t i = 0; i < map.size(); i += 2) map[i] = static_cast<std::uint8_t>(i / 64);
    std::string text_source;
    while (text_source.size() < 3000) text_source += "The quick brown fox jumps over the lazy dog. ";
    bytes text(text_source.begin(), text_source.end());
    struct {
        std::string name;
        std::uint8_t encoding;
        bytes contents;
    } files[] = {
        {"tiles.lz", LZ77, tiles},
        {"map.rle", RLE, map},
        {"text.lz", LZ77, text},
        {"map.lz", LZ77, map},
        {"odd.lz", LZ77, bytes(text.begin(), text.begin() + 1001)},
        {"odd.rle", RLE, bytes(301, 7)},
        {"empty.lz", LZ77, {}},
        {"noise.raw", RAW, pattern(500, 8)},
        {"big.lz", LZ77, pattern(70000, 2)},
        {"tiles.h4", HUFF4, tiles},
        {"text.h8", HUFF8, text},
        {"odd.h8", HUFF8, bytes(text.begin(), text.begin() + 1001)},
        {"odd.h4", HUFF4, bytes(tiles.begin(), tiles.begin() + 777)},
        {"empty.h8", HUFF8, {}},
    };
    std::vector<stored_file> stored;
    std::vector<std::string> expected;
    for (const auto& f : files) {
        stored.push_back({f.name, f.encoding, encode_as(f.encoding, f.contents)});
        std::string crc = crc_text(f.contents);
        expected.push_back("F " + std::to_string(f.contents.size()) + " " + crc + " " + f.name);
        expected.push_back(memory_line(f.contents, f.name));
        if (f.encoding != RAW) expected.push_back(bios_line(f.encoding, f.contents, f.name));
    }
    std::sort(expected.begin(), expected.end());

    temp_dir dir;
    fs::path image = dir / "encoded.gba";
    write_file(image, image_with_files(read_file(ROMWELD_EXAMPLE_PROGRAM), stored));
    process_result run = run_process({GBA_RUN_BINARY, image.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> missing;
    EXPECT_EQ(console_lines(run.out, missing), expected);
    EXPECT_EQ(missing, tree_paths(ROMWELD_EXAMPLE_ASSETS));  // none of the example's own
}

// The same through the packer: a tree packed with -z rules, each encoded
// file decoded on the console by the BIOS and by the reader.
TEST(ConsoleEndToEnd, ProgramDecodesWhatThePackerEncoded) {
    temp_dir dir;
    fs::path root = dir / "tree";
    bytes tiles;
    for (int i = 0; i < 4096; ++i) tiles.push_back(static_cast<std::uint8_t>(i % 32 < 20 ? 0x11 : i / 97));
    write_file(root / "gfx" / "tiles.4bpp", tiles);
    write_file(root / "gfx" / "odd.4bpp", bytes(tiles.begin(), tiles.begin() + 777));
    write_file(root / "maps" / "level1.map", bytes(2048, 3));
    write_file(root / "maps" / "level2.map", pattern(1500, 6));
    write_file(root / "text.txt", std::string(5000, 'x'));
    // Huffman: sound samples near the middle, art of a few colours, every
    // byte value (the widest tree), one value alone, an odd size.
    bytes samples, art, every_value;
    for (std::size_t i = 0; i < 3001; ++i) samples.push_back(static_cast<std::uint8_t>(128 + pattern(3001, 11)[i] % 13 - 6));
    for (std::size_t i = 0; i < 2050; ++i) art.push_back(static_cast<std::uint8_t>(pattern(2050, 12)[i] & 0x31));
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 256; ++value) every_value.push_back(static_cast<std::uint8_t>(value * 7 + round));
    write_file(root / "music" / "voice.pcm", samples);
    write_file(root / "music" / "scale.bin", every_value);
    write_file(root / "music" / "hum.pcm", bytes(7, 0x80));
    write_file(root / "art" / "picture.4bpp", art);
    write_file(root / "art" / "odd.4bpp", bytes(art.begin(), art.begin() + 333));
    fs::path image = dir / "game.gba";
    process_result pack = run_process({ROMWELD_BINARY, "-q", "-s", ROMWELD_EXAMPLE_PROGRAM, "-o", image.string(), "-z",
                                       "lz77:gfx/**", "-z", "rle:maps/**", "-z", "huff8:music/**", "-z", "huff4:art/**",
                                       root.string()});
    ASSERT_EQ(pack.status, 0) << pack.err;
    process_result run = run_process({GBA_RUN_BINARY, image.string()});
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> expected = host_report(root);
    for (const auto& [path, encoding] : {std::pair<std::string, std::uint8_t>{"gfx/tiles.4bpp", LZ77},
                                         {"gfx/odd.4bpp", LZ77},
                                         {"maps/level1.map", RLE},
                                         {"maps/level2.map", RLE},
                                         {"music/voice.pcm", HUFF8},
                                         {"music/scale.bin", HUFF8},
                                         {"music/hum.pcm", HUFF8},
                                         {"art/picture.4bpp", HUFF4},
                                         {"art/odd.4bpp", HUFF4}}) {
        bytes contents = read_file(root / path);
        expected.push_back(bios_line(encoding, contents, path));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> missing;
    EXPECT_EQ(console_lines(run.out, missing), expected);
}

// romweld_decode into every memory of the console (EWRAM, IWRAM, VRAM,
// palette, OAM), at odd and 2-byte-aligned destinations, with the capacity
// the contents need: streams of every kind of token (references to the byte
// just before and overlapping their own output, the longest runs, odd
// sizes) give the contents the host's decoder gives and touch no byte
// around them; corrupt streams fail as on the host.
TEST(ConsoleEndToEnd, ProgramDecodesRightIntoEveryMemory) {
    struct {
        std::string name;
        std::uint8_t encoding;
        bytes stored, contents;
        int failure;
    } files[] = {
        {"raw.odd", RAW, pattern(301, 9), pattern(301, 9), 0},
        {"raw.one", RAW, bytes{7}, bytes{7}, 0},
    };
    std::vector<stored_file> stored;
    std::vector<std::string> expected;
    auto add = [&](const std::string& name, std::uint8_t encoding, const bytes& bytes_stored, const bytes& contents,
                   int failure) {
        stored.push_back({name, encoding, bytes_stored});
        expected.push_back("F " + std::to_string(contents.size()) + " " + (failure ? "-" : crc_text(contents)) + " " +
                           name);
        expected.push_back(memory_line(contents, name, failure));
        if (encoding != RAW)
            expected.push_back(bios_line(encoding, contents, name, failure,
                                         decode_bios_stream(bytes_stored).previous_byte_references != 0));
    };
    for (const auto& f : files) add(f.name, f.encoding, f.stored, f.contents, f.failure);

    // Hand-made: every reference length at distance 1 from both parities,
    // then distances 2 and 3 overlapping their output, an odd size.
    lz77_writer near;
    near.literal(0x11);
    for (std::uint32_t length = 3; length <= 18; ++length) {
        near.reference(1, length);
        near.literal(static_cast<std::uint8_t>(length));
    }
    for (std::uint32_t length = 3; length <= 18; ++length) {
        near.reference(2 + length % 2, length);
        near.literal(static_cast<std::uint8_t>(0x80 + length));
    }
    add("near.lz", LZ77, near.stream(), near.contents(), 0);
    // Random tokens, sizes of both parities, one long enough to pass the
    // first 4 KiB (every distance possible).
    std::size_t sizes[] = {1, 2, 3, 17, 144, 145, 1000, 1001, 1535, 6000};
    for (std::uint32_t seed = 0; seed < 10; ++seed) {
        lz77_writer lz = random_lz77(seed, sizes[seed]);
        add("random" + std::to_string(seed) + ".lz", LZ77, lz.stream(), lz.contents(), 0);
        rle_writer rle = random_rle(seed, sizes[seed]);
        add("random" + std::to_string(seed) + ".rle", RLE, rle.stream(), rle.contents(), 0);
    }
    // Huffman streams of the packer, both widths, sizes of every remainder
    // by 4, few symbols and all 256.
    for (std::uint32_t seed = 0; seed < 10; ++seed) {
        bytes contents = pattern(sizes[seed], 20 + seed);
        for (std::uint8_t& byte : contents) byte = static_cast<std::uint8_t>(seed % 2 ? byte : byte % 5 + 0x40);
        add("random" + std::to_string(seed) + ".h4", HUFF4, *romweld::encode_huffman(contents, 4), contents, 0);
        add("random" + std::to_string(seed) + ".h8", HUFF8, *romweld::encode_huffman(contents, 8), contents, 0);
    }
    // Corrupt Huffman: a node outside the table, a bit stream that ends
    // before the declared size (40 one-bit codes in one unit), a 4-bit
    // symbol wider than 4 bits.
    add("outside.h8", HUFF8, stream(HUFF8, 4, {0x01, 0xC5, 'a', 'b', 0, 0, 0, 0}), bytes(4), ROMWELD_BAD_STREAM);
    add("short.h8", HUFF8, stream(HUFF8, 40, {0x01, 0xC0, 'a', 'b', 0, 0, 0, 0}), bytes(40), ROMWELD_BAD_STREAM);
    add("wide.h4", HUFF4, stream(HUFF4, 4, {0x01, 0xC0, 0x1F, 0x02, 0, 0, 0, 0}), bytes(4), ROMWELD_BAD_STREAM);
    // Corrupt: a reference before the start, a body that ends too soon, a
    // run past the declared size, bytes after it.
    add("before.lz", LZ77, stream(LZ77, 8, {0x40, 'a', 0x00, 0x05}), bytes(8), ROMWELD_BAD_STREAM);
    add("short.lz", LZ77, stream(LZ77, 8, {0x00, 'a', 'b', 'c'}), bytes(8), ROMWELD_BAD_STREAM);
    add("past.rle", RLE, stream(RLE, 5, {0x83, 'x'}), bytes(5), ROMWELD_BAD_STREAM);
    add("after.rle", RLE, stream(RLE, 3, {0x80, 'x', 0x00, 'y', 0x00, 'z'}), bytes(3), ROMWELD_BAD_STREAM);
    std::sort(expected.begin(), expected.end());

    temp_dir dir;
    fs::path image = dir / "memories.gba";
    write_file(image, image_with_files(read_file(ROMWELD_EXAMPLE_PROGRAM), stored));
    process_result run = run_process({GBA_RUN_BINARY, "--frames", "3000", image.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> missing, lines = console_lines(run.out, missing), wrong, absent;
    // The lines that differ, rather than two long lists.
    std::set_difference(lines.begin(), lines.end(), expected.begin(), expected.end(), std::back_inserter(wrong));
    std::set_difference(expected.begin(), expected.end(), lines.begin(), lines.end(), std::back_inserter(absent));
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_EQ(absent, std::vector<std::string>{});
}

}  // namespace
