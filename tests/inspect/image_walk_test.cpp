/*
 * Tests the inspector's checks on packed images. check_image reports the first broken invariant as
 * a violation with text and byte offset. survey_file_systems lists valid header offsets, the file
 * system that ends the image and its trailing padding. walk_tree calls back for each entry of a
 * mounted tree. Images come from packing a fixture tree with romweld and corrupting it, or from
 * builders that write trees no packer produces. Survey and mount results are compared with the
 * reader's own romweld_check_header and romweld_mount.
 */
#include "inspect/image_walk.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/hostile_images.h"
#include "support/packed_image.h"

namespace {

using namespace test_support;

// Record addresses are absolute cartridge addresses, so offsets in the image are found by
// subtracting this base.
constexpr std::uint32_t BASE = 0x08000000;

// Each case breaks one invariant of the worked example image (header at
// 0x3F0, root table of two records at 0x480) and names what check_image
// must report, and where.
TEST(CheckImage, NamesTheFirstBrokenInvariant) {
    temp_dir dir;
    make_example_tree(dir / "root");
    const bytes good = pack_with_romweld(dir.path(), dir / "root", pattern(1000, 2));
    ASSERT_FALSE(romweld::check_image(good).has_value());

    // The two root records are told apart by kind: 0x00 is a file and 0x80 a directory, so the
    // file record is whichever one starts with zero.
    const std::size_t file_record = good[0x480] == 0 ? 0x480 : 0x490;
    const std::size_t dir_record = file_record == 0x480 ? 0x490 : 0x480;
    // A record's address points at the item's stored name, so this is the image offset of the
    // file's name.
    const std::size_t file_name = load32(good, file_record + 4) - BASE;
    auto put32 = [](bytes& image, std::size_t at, std::uint32_t value) { romweld_store32(image.data() + at, value); };

    // Each offset is where the violation is reported. Header faults point at the changed byte,
    // except the reserved root bytes, which are reported at the field's start, 0x402. Record
    // faults point at the start of the record. Trailing bytes point at 0x4A0, where the two-record
    // table at 0x480 ends. A missing magic points at 0.
    struct {
        const char* what;
        std::function<void(bytes&)> breakage;
        std::uint32_t offset;
        std::string text;
    } cases[] = {
        {"magic", [](bytes& i) { i[0x3F0] = 'X'; }, 0,
         "no 16-byte boundary holds \"RW\" and a root table that ends the image"},
        {"trailing bytes that are not padding", [](bytes& i) { i.resize(i.size() + 16, 0x01); }, 0x4A0,
         "the file system at 0x3f0 is followed by bytes that are neither 0x00 nor 0xFF padding"},
        {"padding of zeros then 0xFF",
         [](bytes& i) {
             i.resize(i.size() + 16, 0x00);
             i.resize(i.size() + 16, 0xFF);
         },
         0x4A0, "the file system at 0x3f0 is followed by bytes that are neither 0x00 nor 0xFF padding"},
        {"version", [](bytes& i) { i[0x3F2] = 3; }, 0x3F2, "header version is not 1 or 2"},
        {"header length", [](bytes& i) { i[0x3F4] = 33; }, 0x3F4, "header length is not 32"},
        {"reserved header", [](bytes& i) { i[0x3F9] = 1; }, 0x3F9, "reserved header byte is not zero"},
        {"root kind", [](bytes& i) { i[0x400] = 0; }, 0x400, "root is not a directory"},
        {"root name length", [](bytes& i) { i[0x401] = 16; }, 0x401, "root has a name length"},
        {"root reserved", [](bytes& i) { i[0x403] = 1; }, 0x402, "reserved root bytes are not zero"},
        {"root table alignment",
         [&](bytes& i) {
             // The root table is moved to 0x488, 8 bytes off a boundary, with a size of 0x18 so it
             // still ends at 0x4A0.
             put32(i, 0x404, BASE + 0x488);
             put32(i, 0x408, 0x18);
         },
         0x404, "root table not on a 16-byte boundary"},
        {"root table in the header",
         [&](bytes& i) {
             // Here the root table starts at 0x400, inside the header itself, with a size of 0xA0
             // so it still ends at 0x4A0.
             put32(i, 0x404, BASE + 0x400);
             put32(i, 0x408, 0xA0);
         },
         0x404, "root table lies before the file system"},
        {"kind", [&](bytes& i) { i[file_record] = 0x40; }, static_cast<std::uint32_t>(file_record), "bad kind"},
        {"reserved", [&](bytes& i) { i[file_record + 3] = 1; }, static_cast<std::uint32_t>(file_record),
         "reserved bytes not zero"},
        {"name length", [&](bytes& i) { i[file_record + 1] = 17; }, static_cast<std::uint32_t>(file_record),
         "bad name length"},
        {"alignment", [&](bytes& i) { put32(i, file_record + 4, BASE + file_name + 8); },
         static_cast<std::uint32_t>(file_record), "not on a 16-byte boundary"},
        {"outside", [&](bytes& i) { put32(i, file_record + 4, 0x09000000); }, static_cast<std::uint32_t>(file_record),
         "outside the image"},
        {"size outside", [&](bytes& i) { put32(i, file_record + 8, 0x7FFFFFF0); },
         static_cast<std::uint32_t>(file_record), "outside the image"},
        {"before the header", [&](bytes& i) { put32(i, file_record + 4, BASE + 0x10); },
         static_cast<std::uint32_t>(file_record), "item lies before the file system"},
        {"after its table",
         [&](bytes& i) {
             // The file now points at its own table, at 0x480 with size 0, and an item must lie
             // before its table.
             put32(i, file_record + 4, BASE + 0x480);
             put32(i, file_record + 8, 0);
         },
         static_cast<std::uint32_t>(file_record), "item does not lie before its table"},
        {"unterminated name",
         [&](bytes& i) { std::fill_n(i.begin() + static_cast<std::ptrdiff_t>(file_name), 16, 'x'); },
         static_cast<std::uint32_t>(file_record), "bad stored name"},
        {"empty name", [&](bytes& i) { i[file_name] = 0; }, static_cast<std::uint32_t>(file_record), "bad stored name"},
        {"junk after the name", [&](bytes& i) { i[file_name + 15] = 'j'; }, static_cast<std::uint32_t>(file_record),
         "bad stored name"},
        {"padding too long", [&](bytes& i) { i[file_record + 1] = 32; }, static_cast<std::uint32_t>(file_record),
         "bad stored name"},
        {"table size", [&](bytes& i) { put32(i, dir_record + 8, 15); }, static_cast<std::uint32_t>(dir_record),
         "table size not a multiple of 16"},
        {"dot-dot name",
         [&](bytes& i) {
             // The name is cleared to 16 zero bytes first, so ".." is a properly terminated name
             // and only its text is at fault.
             std::fill_n(i.begin() + static_cast<std::ptrdiff_t>(file_name), 16, 0);
             i[file_name] = '.';
             i[file_name + 1] = '.';
         },
         static_cast<std::uint32_t>(file_record), "name \"..\" is not a plain file name"},
        {"slash in name", [&](bytes& i) { i[file_name + 1] = '/'; }, static_cast<std::uint32_t>(file_record),
         "name \"a/txt\" is not a plain file name"},
        {"directory twice",
         [&](bytes& i) {
             // Copying the directory record over the file record lists d twice. The fault is
             // reported at whichever record is met second.
             std::copy_n(i.begin() + static_cast<std::ptrdiff_t>(dir_record), 16,
                         i.begin() + static_cast<std::ptrdiff_t>(file_record));
         },
         static_cast<std::uint32_t>(std::max(file_record, dir_record)), "directory d reached twice"},
    };
    // Every case starts from a fresh copy of the good image, so only one invariant is broken at a
    // time.
    for (const auto& c : cases) {
        bytes image = good;
        c.breakage(image);
        std::optional<romweld::violation> problem = romweld::check_image(image);
        ASSERT_TRUE(problem.has_value()) << c.what;
        EXPECT_EQ(problem->text, c.text) << c.what;
        EXPECT_EQ(problem->offset, c.offset) << c.what;
    }
}

// Padding after the root table (a common release step) is no fault.
TEST(CheckImage, AcceptsPaddingOfZerosOrOnes) {
    temp_dir dir;
    make_example_tree(dir / "root");
    const bytes good = pack_with_romweld(dir.path(), dir / "root", pattern(1000, 2));
    // Lengths of 1, 16 and 4096 cover padding that is shorter than, equal to and far longer than
    // one 16-byte slot. The survey must still find the file system at 0x3F0 and count exactly the
    // added bytes.
    for (std::uint8_t fill : {0x00, 0xFF}) {
        for (std::size_t extra : {1u, 16u, 4096u}) {
            bytes image = good;
            image.resize(image.size() + extra, fill);
            romweld::file_system_survey survey = romweld::survey_file_systems(image);
            ASSERT_TRUE(survey.ending.has_value()) << int{fill} << " " << extra;
            EXPECT_EQ(*survey.ending, 0x3F0u);
            EXPECT_EQ(survey.padding, extra);
            EXPECT_EQ(survey.padding_byte, fill);
            EXPECT_FALSE(romweld::check_image(image).has_value()) << int{fill} << " " << extra;
        }
    }
}

// Images no packer writes, each stopped with the fault named.
TEST(CheckImage, RefusesHostileTrees) {
    // Listing the same built record twice makes two entries point at one stored file.
    image_builder twice;
    bytes f = twice.file("f", pattern(40));
    bytes file_twice = twice.finish({f, f});

    // "x" sits between the two entries named "same", so duplicates must be caught even when they
    // are not adjacent.
    image_builder same_name;
    bytes first = same_name.file("same", pattern(3));
    bytes other = same_name.file("x", pattern(3));
    bytes second = same_name.file("same", pattern(5));
    bytes duplicate_in_root = same_name.finish({first, other, second});

    image_builder nested_same_name;
    bytes inner = nested_same_name.directory("d", {nested_same_name.file("b", {}), nested_same_name.file("b", {})});
    bytes duplicate_in_directory = nested_same_name.finish({inner});

    // The expected path has twelve "x/" levels, matching the text check_image gives for
    // shared_directory_image(12).
    std::string deep_leaf;
    for (int level = 0; level < 12; ++level) deep_leaf += "x/";
    deep_leaf += "leaf";

    struct {
        const char* what;
        bytes image;
        std::string text;
    } cases[] = {
        {"deepest path romweld can write", deep_image(2048), ""},
        {"one level deeper", deep_image(2049), "path longer than 4096 bytes"},
        {"100,000 levels", deep_image(100000), "path longer than 4096 bytes"},
        {"file reached twice", file_twice, "file f reached twice"},
        {"overlapping files", shared_file_image(50, 1000), "file f1 overlaps another item"},
        {"directory listed twice", shared_directory_image(12), "file " + deep_leaf + " reached twice"},
        {"name twice in the root", duplicate_in_root, "name \"same\" appears twice in the root directory"},
        {"name twice in a directory", duplicate_in_directory, "name \"b\" appears twice in d"},
    };
    for (const auto& c : cases) {
        std::optional<romweld::violation> problem = romweld::check_image(c.image);
        // An empty text means the image must pass. The streamed message is built only when the
        // expectation fails, that is, when problem holds a value.
        if (c.text.empty()) {
            EXPECT_FALSE(problem.has_value()) << c.what << ": " << problem->text;
        } else {
            ASSERT_TRUE(problem.has_value()) << c.what;
            EXPECT_EQ(problem->text, c.text) << c.what;
        }
    }
}

// The survey must judge every header exactly as the reader's own check
// does, also once it answers from its index of root tables. Here 300
// headers share five root tables of 2,000 records; table t lists files from
// the one after header 51t on, so header 51t is valid by a hair and every
// later header sharing its table is not; table 3 has a bad record; table 4
// lists an LZ77 file, which only the headers of version 2 (every other
// one) may hold.
TEST(SurveyFileSystems, JudgesHeadersAsTheReaderDoes) {
    // Each header gets a 64-byte slot: the 32-byte header at 64i, then a 16-byte stored name at
    // 64i + 32, then a byte at 64i + 48.
    constexpr std::size_t HEADERS = 300, TABLES = 5, RECORDS = 2000;
    bytes image(HEADERS * 64, 0);
    for (std::size_t i = 0; i < HEADERS; ++i) {
        bytes name = stored_name("n" + std::to_string(i));
        std::copy(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(64 * i + 32));
        // After each name, the header of an empty LZ77 stream.
        image[64 * i + 48] = 0x10;
    }
    std::vector<std::size_t> table_at;
    for (std::size_t t = 0; t < TABLES; ++t) {
        table_at.push_back(image.size());
        for (std::size_t r = 0; r < RECORDS; ++r) {
            // Table t points cyclically at the names of items 51t to 299. For t = 1 those are
            // items 51 to 299, so header 51 has every listed item after it.
            std::size_t item = 51 * t + r % (HEADERS - 51 * t);
            // Only record 666 of table 4 is marked LZ77, by byte 2 = 0x10, and given size 4.
            // Record 1000 of table 3 gets kind 0x40, which check_image calls a bad kind.
            bool encoded = t == 4 && r == RECORDS / 3;
            bytes rec = record(t == 3 && r == RECORDS / 2 ? 0x40 : 0x00, 16,
                               static_cast<std::uint32_t>(0x08000000 + 64 * item + 32), encoded ? 4 : 0, 0);
            rec[2] = encoded ? 0x10 : 0x00;
            image.insert(image.end(), rec.begin(), rec.end());
        }
    }
    // Header i uses table i % 5. Because 51 ≡ 1 mod 5, header 51t uses table t; for example,
    // header 102 uses table 2. Even headers get version 2.
    for (std::size_t i = 0; i < HEADERS; ++i) {
        put_header(image, 64 * i, table_at[i % TABLES], RECORDS * 16);
        image[64 * i + 2] = i % 2 == 0 ? 2 : 1;
    }

    std::vector<std::uint32_t> expected;
    // The expected list is built by calling the reader's own check at every 16-byte offset where
    // 32 bytes fit, independent of the survey.
    for (std::uint32_t at = 0; at + 32 <= image.size(); at += 16) {
        romweld_fs fs{image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0, {}, 0};
        if (romweld_check_header(&fs, at) == ROMWELD_OK) expected.push_back(at);
    }
    // These bounds make sure the construction yields some valid headers but fewer than half of
    // them, so a survey that accepts all or none cannot pass.
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), HEADERS / 2);
    // Of table 4's headers, those of version 2 only.
    std::size_t version_two = 0, version_one = 0;
    // Only slot starts that use table 4 are counted, because only that table holds the LZ77
    // record.
    for (std::uint32_t at : expected)
        if (at % 64 == 0 && (at / 64) % TABLES == 4) ++(image[at + 2] == 2 ? version_two : version_one);
    ASSERT_GT(version_two, 0u);
    ASSERT_EQ(version_one, 0u);
    // The survey must list exactly the offsets the reader accepts, and mounting must pick the
    // first of them.
    EXPECT_EQ(romweld::survey_file_systems(image).headers, expected);
    romweld_fs fs;
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), ROMWELD_OK);
    EXPECT_EQ(fs.header_offset, expected.front());
}

// A crowd of false headers sharing one root table, bad in its last record:
// no file system, and the reason is the record that spoils it.
TEST(SurveyFileSystems, CrowdOfHeadersSharingABadTable) {
    // The survey finds no header, and check_image reports the fault of the shared table's last
    // record, the last 16 bytes of the image.
    bytes image = many_headers_image(4096, 64);
    EXPECT_TRUE(romweld::survey_file_systems(image).headers.empty());
    std::optional<romweld::violation> problem = romweld::check_image(image);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->text, "bad kind");
    EXPECT_EQ(problem->offset, image.size() - 16);
}

// A sound tree is walked without a violation, each directory visited on
// the way down and once more on the way out. (A directory reached twice is
// a violation: the "directory twice" case of NamesTheFirstBrokenInvariant.)
TEST(WalkTree, VisitsEachDirectoryOnTheWayDownAndOut) {
    temp_dir dir;
    write_file(dir / "root" / "x" / "f", std::string("1"));
    // A 16-byte program of zeros comes before the packed tree root/x/f.
    bytes image = pack_with_romweld(dir.path(), dir / "root", bytes(16, 0));
    romweld_fs fs;
    ASSERT_TRUE(romweld::mount_image(image, fs));
    romweld_entry root;
    romweld_root(&fs, &root);
    int visits = 0;
    // The callback counts every call, whatever entry, path or flag it receives.
    auto problem = romweld::walk_tree(fs, root, "", [&](const romweld_entry&, const std::string&, bool) { ++visits; });
    EXPECT_FALSE(problem.has_value());
    EXPECT_EQ(visits, 3);  // x, f, and x once more on the way out
}

}  // namespace
