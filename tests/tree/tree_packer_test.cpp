/*
 * Packs small directory trees into an image file and checks the bytes, the printed listing and the
 * root record. pack_tree lays out a system image and a placeholder, then scans and writes the
 * tree. It brackets the run with wall-clock times, so that directory stamps taken while packing
 * can be checked to fall in range. Each test builds its tree under the fixture's fresh temporary
 * directory.
 */
#include "tree/tree_packer.h"

#include <gtest/gtest.h>

#include <ctime>

#include "compress/compression_rule.h"
#include "compress/encoding_workers.h"
#include "image/output_stream.h"
#include "support/fixture_tree.h"

namespace {

using namespace test_support;

// Packs root into a fresh image that starts with `system_size` bytes of 0x11
// and a 32-byte zero placeholder, as the front end lays it out.
struct packed {
    bytes image;
    romweld::dir_entry root;
    // These are the wall-clock seconds just before scanning and just after writing; any
    // directory's time must lie between them.
    long long earliest, latest;
};

packed pack_tree(const fs::path& root, const fs::path& output, std::size_t system_size) {
    std::FILE* file = std::fopen(output.string().c_str(), "w+b");
    romweld::open_output_stream(file, output.string().c_str());
    bytes system(system_size, 0x11);
    romweld::write_block(system.data(), system.size());
    // In the worked example the 1000 system bytes end at 0x3E8 and the 32-byte placeholder takes
    // 0x3F0 to 0x410, where the first stored name starts.
    romweld::skip_to_boundary(system.size());
    bytes placeholder(32, 0);
    romweld::write_block(placeholder.data(), 32);

    packed result;
    result.earliest = std::time(nullptr);
    romweld::set_working_path(root.string().c_str());
    romweld::entry_list root_list;
    romweld::scan_dir(root_list, nullptr, 1);
    // This fills result.root with the root directory's record; the list is freed only after it has
    // been written.
    romweld::write_dir(result.root, root_list);
    romweld::free_list(root_list);
    result.latest = std::time(nullptr);
    romweld::close_output_stream();
    result.image = read_file(output);
    return result;
}

class TreePacker : public ::testing::Test {
protected:
    temp_dir dir_;
    fs::path root_ = dir_ / "root";
    fs::path output_ = dir_ / "out.gba";
};

// The layout of a root holding a.txt (5 bytes) and d/b (20 bytes) behind a
// 1000-byte system image.
TEST_F(TreePacker, WorkedExampleLayout) {
    write_file(root_ / "a.txt", std::string("hello"));
    bytes b = pattern(20);
    write_file(root_ / "d" / "b", b);
    set_mtime(root_ / "a.txt", 1000000001);
    set_mtime(root_ / "d" / "b", 1000000002);

    testing::internal::CaptureStdout();
    packed result = pack_tree(root_, output_, 1000);
    std::string listing = testing::internal::GetCapturedStdout();

    const bytes& image = result.image;
    // Names, bodies and tables each take whole 16-byte steps. a.txt's name and 5 bytes take 0x410
    // to 0x430 and b takes 0x430 to 0x460. d's name is at 0x460, d's one-record table at 0x470,
    // and the root's two records run from 0x480 to 0x4A0.
    ASSERT_EQ(image.size(), 0x4A0u);
    const std::uint32_t base = 0x08000000;
    bytes a = {'h', 'e', 'l', 'l', 'o'};
    bytes expected;
    // Entries are packed in byte order of their names, whatever the host lists first.
    EXPECT_EQ(listing, "  a.txt \n  d\\\n    b \n");
    std::int32_t d_time = stamped_time(image, 0x490, result.earliest, result.latest);
    // Each record gives its kind (0x80 for a directory), its padded name length, the address of
    // its stored name, and the size of what follows the name: b's 20 bytes, or d's 16-byte table.
    expected = layout(0x4A0, {{0, bytes(1000, 0x11)},
                              {0x410, stored_name("a.txt")},
                              {0x420, a},
                              {0x430, stored_name("b")},
                              {0x440, b},
                              {0x460, stored_name("d")},
                              {0x470, record(0x00, 16, base + 0x430, 20, 1000000002)},
                              {0x480, record(0x00, 16, base + 0x410, 5, 1000000001)},
                              {0x490, record(0x80, 16, base + 0x460, 16, d_time)}});
    EXPECT_EQ(image, expected);
    EXPECT_EQ(result.root.kind, 0x80);
    EXPECT_EQ(result.root.name_length, 0);
    EXPECT_EQ(result.root.address, base + 0x480);
    EXPECT_EQ(result.root.size, 32u);
    EXPECT_GE(result.root.timestamp, result.earliest);
    EXPECT_LE(result.root.timestamp, result.latest);
}

TEST_F(TreePacker, EmptyRootWritesNothingAfterTheHeader) {
    fs::create_directories(root_);
    testing::internal::CaptureStdout();
    packed result = pack_tree(root_, output_, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With no system image and no entries, the image is the placeholder alone, and the root table
    // starts just past it and is empty.
    EXPECT_EQ(result.image, bytes(32, 0));
    EXPECT_EQ(result.root.address, 0x08000020u);
    EXPECT_EQ(result.root.size, 0u);
}

// Empty files, empty directories and names at each padding step: the next
// item always starts right after the stored name when there is no data.
TEST_F(TreePacker, EmptyItemsAndNamePadding) {
    struct {
        std::string name;
        bool directory;
        // A name takes the next multiple of 16 above its length, so 15 bytes take 16 and 16 bytes
        // take 32.
        std::size_t padded;
    } cases[] = {{"x", false, 16},
                 {std::string(15, 'f'), false, 16},
                 {std::string(16, 'g'), false, 32},
                 {std::string(239, 'h'), false, 240},
                 {"e", true, 16},
                 {std::string(16, 'k'), true, 32}};
    for (const auto& c : cases) {
        fs::remove_all(root_);
        if (c.directory)
            fs::create_directories(root_ / c.name);
        else
            write_file(root_ / c.name, std::string());
        set_mtime(root_ / c.name, 77);
        testing::internal::CaptureStdout();
        packed result = pack_tree(root_, output_, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "  " + c.name + (c.directory ? "\\" : " ") + "\n");
        const bytes& image = result.image;
        ASSERT_EQ(image.size(), 32 + c.padded + 16) << c.name;
        // An empty directory is stamped with the packing time, while an empty file keeps its mtime
        // of 77.
        std::int32_t time = c.directory ? stamped_time(image, 32 + c.padded, result.earliest, result.latest) : 77;
        // With no data, the record at 32 + padded points back at the name at offset 32 with size
        // 0, and the root table is that one record.
        bytes expected = layout(
            image.size(), {{32, stored_name(c.name)},
                           {32 + c.padded,
                            record(c.directory ? 0x80 : 0, static_cast<std::uint8_t>(c.padded), 0x08000020, 0, time)}});
        EXPECT_EQ(image, expected) << c.name;
        EXPECT_EQ(result.root.address, 0x08000020u + c.padded);
        EXPECT_EQ(result.root.size, 16u);
    }
}

TEST_F(TreePacker, LastWriteTimesAreClampedToThirtyTwoBits) {
    struct {
        long long seconds;
        // Times outside the int32 range store the nearest end: 2147483648 stores 2147483647.
        std::int32_t stored;
    } cases[] = {{0, 0},
                 {-1, -1},
                 {2147483647, 2147483647},
                 {2147483648LL, 2147483647},
                 {99999999999LL, 2147483647},
                 {-2147483648LL, INT32_MIN},
                 {-99999999999LL, INT32_MIN}};
    for (const auto& c : cases) {
        fs::remove_all(root_);
        write_file(root_ / "f", std::string("x"));
        set_mtime(root_ / "f", c.seconds);
        testing::internal::CaptureStdout();
        packed result = pack_tree(root_, output_, 0);
        testing::internal::GetCapturedStdout();
        // The record follows the placeholder (32 bytes), f's name (16) and its one byte padded to
        // 16, so it sits at 64, and its time is at byte 12 of it.
        EXPECT_EQ(static_cast<std::int32_t>(load32(result.image, 64 + 12)), c.stored) << c.seconds;
    }
}

TEST_F(TreePacker, IndentationGrowsTwoSpacesALevel) {
    write_file(root_ / "a" / "b" / "c" / "f", std::string("1"));
    testing::internal::CaptureStdout();
    pack_tree(root_, output_, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  a\\\n    b\\\n      c\\\n        f \n");
}

TEST_F(TreePacker, DeepEntriesKeepTheirIndentation) {
    fs::path deepest = root_;
    std::string expected;
    for (int depth = 1; depth <= 20; ++depth) {
        deepest /= "d";
        expected += std::string(2 * depth, ' ') + "d\\\n";
    }
    write_file(deepest / "f", std::string("1"));
    // The file sits at depth 21, so its line starts with 42 spaces.
    expected.append(42, ' ');
    expected += "f \n";
    testing::internal::CaptureStdout();
    pack_tree(root_, output_, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// Compressed files are read ahead and encoded by workers while earlier
// ones are written; the image is the one packed without workers, byte for
// byte, whatever the mix of files, directories and rules.
TEST_F(TreePacker, WorkersChangeNothingInTheImage) {
    std::string prose;
    for (int i = 0; i < 2000; ++i) prose += "row " + std::to_string(i % 11) + "; ";
    // File i holds i * 397 bytes, so i = 10 gives 3970 and i = 11 gives 4367. Every seventh pair
    // goes into a directory of its own.
    for (int i = 0; i < 40; ++i) {
        std::string name = "f" + std::to_string(i);
        fs::path directory = i % 7 == 3 ? root_ / ("d" + std::to_string(i)) : root_;
        // Sizes on both sides of the smallest file read ahead (4 KiB).
        write_file(directory / name, prose.substr(0, static_cast<std::size_t>(i) * 397));
        write_file(directory / (name + ".raw"), std::string(static_cast<std::size_t>(i), 'r'));
    }
    std::vector<romweld::compression_rule> rules(2);
    ASSERT_EQ(romweld::parse_compression_rule("none:**/*.raw", rules[0]), "");
    ASSERT_EQ(romweld::parse_compression_rule("auto:**", rules[1]), "");
    romweld::set_compression_rules(rules);
    // A fixed time makes the directory stamps equal between the two packs, so any difference can
    // only come from the workers.
    romweld::set_fixed_time(1700000000);
    // The worker count, the rules and the fixed time are all restored below, so later tests see
    // the settings as they were.
    unsigned workers = romweld::encoding_workers();
    romweld::set_encoding_workers(0);
    bytes in_turn = pack_tree(root_, output_, 1000).image;
    romweld::set_encoding_workers(4);
    bytes ahead = pack_tree(root_, output_, 1000).image;
    romweld::set_encoding_workers(workers);
    romweld::set_fixed_time(std::nullopt);
    static const std::vector<romweld::compression_rule> no_rules;
    romweld::set_compression_rules(no_rules);
    // Without any encoded file, matching images would say nothing about the workers.
    EXPECT_TRUE(romweld::packed_encoded_file());
    EXPECT_EQ(ahead, in_turn);
}

TEST_F(TreePacker, RootPathWithTrailingSeparatorGetsNoSecond) {
    write_file(root_ / "sub" / "f", std::string("1"));
    const char separator = romweld::host::SEPARATOR;
    // Relative to the test's directory: where death tests run in a fresh
    // process (Windows), that process has a directory of its own.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_.path());
    // The root is a relative path ending in one separator, and the expected message has exactly
    // one separator between it and sub.
    std::string root = std::string("root") + separator;
    // A refused entry names its full path, which shows every separator: here
    // a name too long to store, which every host can hold.
    const std::string refused(240, 'n');
    write_file(root_ / "sub" / refused, std::string("2"));
    EXPECT_EXIT(
        {
            romweld::open_output_stream(std::fopen("out.gba", "w+b"), "out.gba");
            romweld::set_working_path(root.c_str());
            romweld::entry_list list;
            romweld::scan_dir(list, nullptr, 1);
        },
        ::testing::ExitedWithCode(1),
        "^" + literal_pattern("romweld: " + root + "sub" + separator + refused + ": name too long.") + "\n$");
    // The directory is restored so that later tests run where they started.
    fs::current_path(previous);
}

}  // namespace
