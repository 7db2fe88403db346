#include "image/file_system_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fixture_tree.h"
#include "support/image_builder.h"
#include "support/packed_image.h"

namespace {

using namespace test_support;

constexpr std::uint32_t WINDOW = romweld::CONSOLE_SCAN_WINDOW;

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes first(const bytes& image, std::size_t n) {
    return bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
}

// The system image as the packer sees it: the new header goes at the first
// 16-byte boundary after it.
std::optional<std::uint32_t> earlier_in(const bytes& system) {
    auto size = static_cast<std::uint32_t>(system.size());
    return romweld::earlier_file_system(system.data(), size, size + romweld_alignment_gap(size));
}

std::optional<std::uint32_t> at_0x3f0(bool found) { return found ? std::optional<std::uint32_t>(0x3F0) : std::nullopt; }

// An earlier output: a 1,000-byte program and a root of 20 files, more than
// the root records the console reads before it takes a header.
class EarlierFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 20; ++i) write_file(dir_ / "tree" / ("f" + std::to_string(10 + i)), pattern(20, i));
        output_ = pack_with_romweld(dir_.path(), dir_ / "tree", pattern(1000, 5));
        root_table_ = output_.size() - 20 * 16;
    }

    temp_dir dir_;
    bytes output_;
    std::size_t root_table_ = 0;
};

// Every earlier output cut short counts, wherever the cut falls: root
// records that the system image no longer holds will be bytes of the new
// file system, which the console reads as such. Only a cut inside the root
// record's address leaves no header the console could take.
TEST_F(EarlierFileSystem, AnOutputCutShortIsFound) {
    struct {
        const char* what;
        std::size_t keep;
        bool found;
    } cases[] = {
        {"the last root record cut off", output_.size() - 16, true},
        {"cut inside the 17th root record", root_table_ + 16 * 16 + 5, true},
        {"cut after the 3rd root record", root_table_ + 3 * 16, true},
        {"cut inside the 3rd root record", root_table_ + 2 * 16 + 9, true},
        {"cut where the root table starts", root_table_, true},
        {"cut inside a file", 0x3F0 + 32 + 20, true},
        {"cut right after the header", 0x3F0 + 32, true},
        {"cut inside the root's time", 0x3F0 + 30, true},
        {"cut inside the root's size: an empty root", 0x3F0 + 24, true},
        {"cut inside the root's address", 0x3F0 + 22, false},
        {"cut inside the header's constants", 0x3F0 + 8, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(earlier_in(first(output_, c.keep)), at_0x3f0(c.found)) << c.what;
    }
}

// Bytes after an earlier output hide it only when the console's scan, which
// starts at most CONSOLE_SCAN_WINDOW bytes before the new header, starts
// past it: the line is where its root table ends. Padding (0x00 or 0xFF, as
// release tools add) is never program, at any length.
TEST_F(EarlierFileSystem, BytesAfterAnOutputHideItOnlyBeyondTheScanWindow) {
    const std::size_t end = output_.size();
    const std::size_t hidden = end + WINDOW - end % 16;  // header at end + WINDOW
    struct {
        const char* what;
        bytes system;
        bool found;
    } cases[] = {
        {"the whole output", output_, true},
        {"one byte after it", output_ + bytes{7}, true},
        {"many bytes after it", output_ + pattern(40000, 3), true},
        {"its root table ends one slot inside the window", output_ + pattern(hidden - end - 16, 3), true},
        {"its root table ends where the window begins", output_ + pattern(hidden - end, 3), false},
        {"0x00 padding", output_ + bytes(5000, 0x00), true},
        {"0xFF padding past the window", output_ + bytes(2 * WINDOW + 5, 0xFF), true},
        {"0x00 then 0xFF past the window: not one padding", output_ + bytes(WINDOW, 0x00) + bytes(WINDOW, 0xFF), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(earlier_in(c.system), at_0x3f0(c.found)) << c.what;
    }
}

// What the console's scan never takes is no earlier file system: programs,
// decoys that only look like a header, and a romweld image that lies inside
// the program's data well before its end.
TEST_F(EarlierFileSystem, ProgramsAndDecoysAreNot) {
    bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes without_magic = output_;
    without_magic[0x3F0] = 0;
    bytes other_version = output_;
    other_version[0x3F2] = 7;
    struct {
        const char* what;
        bytes system;
    } cases[] = {
        {"a program", pattern(1000, 5)},
        {"nothing", {}},
        {"an output without its magic", without_magic},
        {"a header of another format version", other_version},
        {"a root table before its header", pattern(992, 2) + header + record(0x80, 0, 0x08000000, 16, 0)},
        {"a root that is a file", pattern(992, 2) + header + record(0x00, 0, 0x08000400, 0, 0)},
        {"a root table past the cartridge window", pattern(992, 2) + header + record(0x80, 0, 0x0A000000, 16, 0)},
        {"a root table of program bytes",
         pattern(992, 2) + header + record(0x80, 0, 0x08000400, 16, 0) + pattern(32, 3)},
        {"an image inside the program's data", output_ + pattern(2 * WINDOW, 4)},
    };
    for (const auto& c : cases) EXPECT_FALSE(earlier_in(c.system).has_value()) << c.what;
}

// A root table that runs past the system image counts as the console would
// read it, and a header of the reader's empty root on an empty program is
// found too: the smallest earlier output there is.
TEST(EarlierFileSystemEdges, TablesPastTheEndAndTheSmallestOutput) {
    bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes empty_root = header + record(0x80, 0, 0x08000020, 0, 0);
    EXPECT_EQ(earlier_in(empty_root), std::optional<std::uint32_t>(0));
    bytes beyond = pattern(992, 2) + header + record(0x80, 0, 0x08100000, 16, 0);
    EXPECT_EQ(earlier_in(beyond), std::optional<std::uint32_t>(992));
    // The first of two counts: it is what the console's scan meets first.
    bytes twice = empty_root + pattern(16, 1) + header + record(0x80, 0, 0x08000060, 0, 0);
    EXPECT_EQ(earlier_in(twice), std::optional<std::uint32_t>(0));
}

// Trailing padding: one kind of byte, 0x00 or 0xFF, to the end.
TEST(TailPadding, EndsOnlyInOneKindOfByte) {
    bytes image = pattern(100, 1) + bytes(20, 0xFF) + bytes(12, 0x00);
    romweld::tail_padding padding(image.data(), static_cast<std::uint32_t>(image.size()));
    EXPECT_EQ(padding.zeros_from, 120u);
    EXPECT_EQ(padding.ones_from, 132u);
    EXPECT_TRUE(padding.ends_at(132));
    EXPECT_TRUE(padding.ends_at(120));
    EXPECT_FALSE(padding.ends_at(100));
    EXPECT_FALSE(padding.ends_at(133));
    EXPECT_EQ(padding.byte_after(120), 0x00);
    bytes ones = pattern(100, 1) + bytes(20, 0xFF);
    romweld::tail_padding ones_padding(ones.data(), static_cast<std::uint32_t>(ones.size()));
    EXPECT_TRUE(ones_padding.ends_at(100));
    EXPECT_EQ(ones_padding.byte_after(100), 0xFF);
}

// Padding too long for the console's scan: reported exactly when the
// reader, scanning from the program's end as romweld_mount_after() does,
// misses the file system packed behind it.
TEST(PaddingBeyondScan, AgreesWithTheReader) {
    for (std::uint8_t byte : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        for (std::size_t program_size : {1000u, 1001u, 1008u}) {
            std::vector<std::size_t> lengths = {0, 1, 15, 16, 4096};
            for (std::size_t length = WINDOW - 40; length < WINDOW + 8; ++length) lengths.push_back(length);
            for (std::size_t length : lengths) {
                bytes system = pattern(program_size, 4);
                system.back() = 'p';
                system.resize(program_size + length, byte);
                image_builder builder(system);
                bytes image = builder.finish({builder.file("a", pattern(20, 1))});
                romweld_fs fs;
                romweld_status mounted =
                    romweld_mount_window(&fs, image.data(), static_cast<std::uint32_t>(image.size()),
                                         ROMWELD_ROM_BASE, static_cast<std::uint32_t>(program_size), WINDOW);
                std::optional<romweld::padding_run> run = romweld::padding_beyond_scan(
                    system.data(), static_cast<std::uint32_t>(system.size()),
                    static_cast<std::uint32_t>(builder.header_offset()));
                ASSERT_EQ(run.has_value(), mounted != ROMWELD_OK) << program_size << " + " << length;
                if (run) {
                    EXPECT_EQ(run->length, length);
                    EXPECT_EQ(run->byte, byte);
                }
            }
        }
    }
}

}  // namespace
