// The real client: the example GBA program, with a fixture tree packed onto
// it by romweld, runs in the emulator and reports every entry it reads
// through the reader. The report must match the tree on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "support/bios_streams.h"
#include "support/fixture_tree.h"
#include "support/process.h"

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
    };
    std::vector<stored_file> stored;
    std::vector<std::string> expected;
    for (const auto& f : files) {
        stored.push_back({f.name, f.encoding, encode_as(f.encoding, f.contents)});
        std::string crc = crc_text(f.contents);
        expected.push_back("F " + std::to_string(f.contents.size()) + " " + crc + " " + f.name);
        if (f.encoding != RAW)
            expected.push_back(std::string("Z ") + (f.encoding == LZ77 ? "lz77 " : "rle ") + crc + " " +
                               (f.contents.size() % 2 == 0 ? crc : "-") + " " + f.name);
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
    fs::path image = dir / "game.gba";
    process_result pack = run_process({ROMWELD_BINARY, "-q", "-s", ROMWELD_EXAMPLE_PROGRAM, "-o", image.string(), "-z",
                                       "lz77:gfx/**", "-z", "rle:maps/**", root.string()});
    ASSERT_EQ(pack.status, 0) << pack.err;
    process_result run = run_process({GBA_RUN_BINARY, image.string()});
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> expected = host_report(root);
    for (const auto& [path, encoding] : {std::pair<std::string, std::string>{"gfx/tiles.4bpp", "lz77"},
                                         {"gfx/odd.4bpp", "lz77"},
                                         {"maps/level1.map", "rle"},
                                         {"maps/level2.map", "rle"}}) {
        bytes contents = read_file(root / path);
        std::string crc = crc_text(contents);
        expected.push_back("Z " + encoding + " " + crc + " " + (contents.size() % 2 == 0 ? crc : "-") + " " + path);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> missing;
    EXPECT_EQ(console_lines(run.out, missing), expected);
}

}  // namespace
