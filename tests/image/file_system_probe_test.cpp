#include "image/file_system_probe.h"

#include <gtest/gtest.h>

#include "support/fixture_tree.h"
#include "support/packed_image.h"

namespace {

using namespace test_support;

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool probe(const fs::path& path) {
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    EXPECT_NE(file, nullptr);
    bool found = romweld::ends_with_file_system(file, fs::file_size(path), path.string().c_str());
    EXPECT_EQ(std::ftell(file), 0) << "the file must be left at its start";
    std::fclose(file);
    return found;
}

TEST(FileSystemProbe, FindsAFileSystemOnlyAtTheEnd) {
    temp_dir work;
    make_example_tree(work / "tree");
    fs::create_directories(work / "empty");
    bytes program = pattern(1000, 5);
    bytes packed = pack_with_romweld(work.path(), work / "tree", program);
    bytes empty_root = pack_with_romweld(work.path(), work / "empty", {});
    // A header right before a 64 KiB boundary: its root record is in the
    // next read of the file.
    bytes across_reads = pack_with_romweld(work.path(), work / "tree", pattern(64 * 1024 - 16, 7));
    ASSERT_EQ(empty_root.size(), 32u);

    bytes incomplete = packed;  // a run that stopped before the magic
    incomplete[0x3F0] = 0;
    incomplete[0x3F1] = 0;
    // A header whose root table lies before it, and one whose table runs past
    // the end: bytes in a program that only look like a header.
    bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes table_before = pattern(992, 2) + header + record(0x80, 0, 0x08000000, 16, 0);
    bytes table_beyond = pattern(992, 2) + header + record(0x80, 0, 0x08000400, 16, 0);
    bytes file_root = pattern(992, 2) + header + record(0x00, 0, 0x08000400, 0, 0);

    struct {
        const char* what;
        bytes image;
        bool found;
    } cases[] = {
        {"a program", program, false},
        {"an empty file", {}, false},
        {"a packed image", packed, true},
        {"an empty root on an empty program", empty_root, true},
        {"a header across two reads", across_reads, true},
        {"padded with 0x00", packed + bytes(5000, 0x00), true},
        {"padded with 0xFF", packed + bytes(4096, 0xFF), true},
        {"followed by other bytes", packed + bytes{1, 2, 3}, false},
        {"padded with mixed bytes", packed + bytes(16, 0x00) + bytes(16, 0xFF), false},
        {"without its magic", incomplete, false},
        {"a table before the header", table_before, false},
        {"a table past the end", table_beyond, false},
        {"a root that is a file", file_root, false},
    };
    for (const auto& c : cases) {
        write_file(work / "probed.gba", c.image);
        EXPECT_EQ(probe(work / "probed.gba"), c.found) << c.what;
    }
}

}  // namespace
