/*
 * Exercises the output stream that writes a packed image. Its functions take no handle, so they
 * act on the one stream set by open_output_stream until close_output_stream. image_position counts
 * written bytes plus alignment gaps, and gaps become zeros in the file only once a later write
 * follows them. Space is checked against ROM_LIMIT in 64-bit counts. Write, close and short-source
 * failures end the process with code 1 and a one-line message, so those cases run as death tests.
 */
#include "image/output_stream.h"

#include <gtest/gtest.h>

#include "image/image_format.h"
#include "support/fixture_tree.h"

namespace {

using test_support::bytes;
using test_support::read_file;

// An output stream on a fresh file; the death tests run in a child process,
// so each test starts from its own stream.
class OutputStream : public ::testing::Test {
protected:
    // "w+b" truncates the file, so each test starts from an empty output before the stream takes
    // it over.
    void SetUp() override {
        path_ = dir_ / "out.gba";
        file_ = std::fopen(path_.string().c_str(), "w+b");
        ASSERT_NE(file_, nullptr);
        romweld::open_output_stream(file_, path_.string().c_str());
    }
    // Closing comes first so that the file read back holds everything written through the stream.
    bytes close_and_read() {
        romweld::close_output_stream();
        return read_file(path_);
    }
    // Writes n bytes of 0xAB in large blocks.
    void fill(std::uint64_t n) {
        // One shared 1 MiB block is written repeatedly, so filling up to ROM_LIMIT never needs a
        // buffer of that size.
        static const bytes block(1 << 20, 0xAB);
        while (n > 0) {
            std::uint64_t chunk = std::min<std::uint64_t>(n, block.size());
            romweld::write_block(block.data(), chunk);
            n -= chunk;
        }
    }
    test_support::temp_dir dir_;
    test_support::fs::path path_;
    std::FILE* file_ = nullptr;
};

// After 5 bytes the gap is 11, which brings the position to 16. The later 1-byte write turns that
// gap into zeros, giving a 17-byte file.
TEST_F(OutputStream, GapsReadBackAsZerosOnceAWriteFollows) {
    bytes five{1, 2, 3, 4, 5};
    romweld::write_block(five.data(), 5);
    romweld::skip_to_boundary(5);
    EXPECT_EQ(romweld::image_position(), 16u);
    romweld::write_block(five.data(), 1);
    bytes expected{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(close_and_read(), expected);
}

// A 16-byte block is already aligned, and a zero-length write leaves both the position and the
// file unchanged.
TEST_F(OutputStream, AlignedBlockNeedsNoGap) {
    bytes sixteen(16, 7);
    romweld::write_block(sixteen.data(), 16);
    romweld::skip_to_boundary(16);
    romweld::write_block(sixteen.data(), 0);
    EXPECT_EQ(romweld::image_position(), 16u);
    EXPECT_EQ(close_and_read(), sixteen);
}

TEST_F(OutputStream, TrailingGapIsNotWritten) {
    bytes three{9, 9, 9};
    romweld::write_block(three.data(), 3);
    romweld::skip_to_boundary(3);
    // The position counts the 13-byte gap, but the file holds only the 3 written bytes. A gap that
    // nothing follows never reaches the file.
    EXPECT_EQ(romweld::image_position(), 16u);
    EXPECT_EQ(close_and_read(), three);
}

// Seeking back and writing overwrites bytes 4 and 5 in place; the rest of the 32 bytes stay as
// they were.
TEST_F(OutputStream, SeekRewritesEarlierBytes) {
    bytes block(32, 1);
    romweld::write_block(block.data(), 32);
    bytes patch{5, 6};
    romweld::seek_output(4);
    romweld::write_block(patch.data(), 2);
    bytes expected = block;
    expected[4] = 5;
    expected[5] = 6;
    EXPECT_EQ(close_and_read(), expected);
}

// Reaching exactly ROM_LIMIT passes, whether asked for ahead with check_space(1) or at the limit
// with check_space(0).
TEST_F(OutputStream, ImageOfExactlyTheLimitIsAccepted) {
    fill(romweld::ROM_LIMIT - 1);
    romweld::check_space(1);
    fill(1);
    romweld::check_space(0);
    EXPECT_EQ(romweld::image_position(), romweld::ROM_LIMIT);
    romweld::close_output_stream();
    EXPECT_EQ(test_support::fs::file_size(path_), romweld::ROM_LIMIT);
}

// ROM_LIMIT - 1 plus 2 is one byte over. Both the explicit check and the write itself refuse it
// with the same message.
TEST_F(OutputStream, OneByteOverTheLimitIsRefused) {
    fill(romweld::ROM_LIMIT - 1);
    EXPECT_EXIT(romweld::check_space(2), ::testing::ExitedWithCode(1), "^romweld: No space.\n$");
    EXPECT_EXIT(fill(2), ::testing::ExitedWithCode(1), "^romweld: No space.\n$");
}

// A gap counts against ROM_LIMIT like written bytes. A gap that would carry the position past the
// limit ends the process just as an oversized write does.
TEST_F(OutputStream, GapPastTheLimitIsRefused) {
    fill(romweld::ROM_LIMIT - 4);
    EXPECT_EXIT(romweld::skip_to_boundary(1), ::testing::ExitedWithCode(1), "^romweld: No space.\n$");
}

// With 16 bytes already written, a 32-bit sum would wrap: 16 + (2^32 - 16) is 0 in 32 bits, and 16
// plus the 64-bit maximum wraps to 15. Every one of these counts must still be refused.
TEST_F(OutputStream, HugeCountsDoNotWrapAround) {
    bytes sixteen(16);
    romweld::write_block(sixteen.data(), 16);
    for (std::uint64_t n : {0x100000000ull - 16, 0x100000000ull, 0xFFFFFFFFFFFFFFFFull, 0x100000000ull + 16}) {
        EXPECT_EXIT(romweld::check_space(n), ::testing::ExitedWithCode(1), "^romweld: No space.\n$") << n;
    }
}

// 10000 = 625 × 16, so aligning after the copy adds no gap and the position equals the file
// length.
TEST_F(OutputStream, CopyFileCopiesAndAligns) {
    bytes contents = test_support::pattern(10000);
    auto source_path = dir_ / "source";
    test_support::write_file(source_path, contents);
    std::FILE* source = std::fopen(source_path.string().c_str(), "rb");
    romweld::copy_file(source, "source", contents.size());
    std::fclose(source);
    EXPECT_EQ(romweld::image_position(), 10000u + 0u);  // 10000 is a multiple of 16
    EXPECT_EQ(close_and_read(), contents);
}

// The listed length is checked before anything is copied. Even the 3 bytes the source does hold
// never reach the output, which stays empty.
TEST_F(OutputStream, CopyFileChecksTheWholeLengthBeforeWriting) {
    auto source_path = dir_ / "source";
    test_support::write_file(source_path, std::string("abc"));
    std::FILE* source = std::fopen(source_path.string().c_str(), "rb");
    EXPECT_EXIT(romweld::copy_file(source, "source", romweld::ROM_LIMIT + 1ull), ::testing::ExitedWithCode(1),
                "^romweld: No space.\n$");
    std::fclose(source);
    EXPECT_EQ(close_and_read(), bytes{});
}

// The message uses the name passed to copy_file, not the source's path on disk. It fires when the
// source ends before the listed 5001 bytes.
TEST_F(OutputStream, SourceShorterThanListedIsReported) {
    auto source_path = dir_ / "source";
    test_support::write_file(source_path, test_support::pattern(5000));
    std::FILE* source = std::fopen(source_path.string().c_str(), "rb");
    EXPECT_EXIT(romweld::copy_file(source, "assets/x.bin", 5001), ::testing::ExitedWithCode(1),
                "^assets/x.bin: file is shorter than its listed length\n$");
    std::fclose(source);
}

// full_device returns an empty path with a reason when no such device is available, and the test
// is then skipped. The million bytes written overflow any stdio buffer, so the failure appears
// during the writes or at close, reported with the path given to open_output_stream.
TEST_F(OutputStream, FailedWriteIsReportedWithTheOutputPath) {
    std::string why_not;
    if (test_support::full_device(&why_not).empty()) GTEST_SKIP() << why_not;
    std::FILE* full = std::fopen("/dev/full", "w+b");
    ASSERT_NE(full, nullptr);
    romweld::open_output_stream(full, "/dev/full");
    bytes block(1000, 1);
    EXPECT_EXIT(
        {
            for (int i = 0; i < 1000; ++i) romweld::write_block(block.data(), block.size());
            romweld::close_output_stream();
        },
        ::testing::ExitedWithCode(1), "^/dev/full: No space left on device\n$");
}

// Ten bytes can sit in the stdio buffer, so the failure may surface only when closing.
// close_output_stream must report it with the same message.
TEST_F(OutputStream, FailureAtCloseIsReported) {
    std::string why_not;
    if (test_support::full_device(&why_not).empty()) GTEST_SKIP() << why_not;
    std::FILE* full = std::fopen("/dev/full", "w+b");
    ASSERT_NE(full, nullptr);
    romweld::open_output_stream(full, "/dev/full");
    bytes block(10, 1);
    EXPECT_EXIT(
        {
            romweld::write_block(block.data(), block.size());
            romweld::close_output_stream();
        },
        ::testing::ExitedWithCode(1), "^/dev/full: No space left on device\n$");
}

}  // namespace
