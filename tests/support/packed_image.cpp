/*
 * Builds fixture trees on disk and packs them with the built romweld binary, whose path comes from
 * ROMWELD_BINARY; golden images come from ROMWELD_GOLDEN_DIR. The golden recipes fix each file's
 * name, contents and modification time, and these must match what the committed images were packed
 * from.
 */
#include "support/packed_image.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace test_support {

bytes pack_with_romweld(const fs::path& work, const fs::path& root, const bytes& system_bytes) {
    write_file(work / "system.gba", system_bytes);
    process_result result = run_process(
        {ROMWELD_BINARY, "-s", (work / "system.gba").string(), "-o", (work / "packed.gba").string(), root.string()});
    // A nonzero exit records a failure together with standard error, and the function still goes
    // on to read packed.gba.
    EXPECT_EQ(result.status, 0) << result.err;
    return read_file(work / "packed.gba");
}

void make_example_tree(const fs::path& root) {
    write_file(root / "a.txt", std::string("hello"));
    write_file(root / "d" / "b", pattern(20));
}

fs::path golden_image_path() { return fs::path(ROMWELD_GOLDEN_DIR) / "worked_example.gba"; }

void make_golden_tree(const fs::path& root) {
    write_file(root / "a.txt", std::string("hello"));
    write_file(root / "d" / "b", std::string("twenty bytes of text"));
    set_mtime(root / "a.txt", GOLDEN_A_TIME);
    set_mtime(root / "d" / "b", GOLDEN_B_TIME);
}

bytes golden_system_image() { return bytes(1000, 'P'); }

fs::path encoded_golden_image_path() { return fs::path(ROMWELD_GOLDEN_DIR) / "encoded_example.gba"; }

void make_encoded_golden_tree(const fs::path& root) {
    write_file(root / "a.txt", std::string("hello"));
    write_file(root / "gfx" / "ab", std::string("ABABABABABABABABABAB"));
    write_file(root / "zeros", bytes(40, 0));
    // All three files share GOLDEN_A_TIME, as the header describes.
    for (const char* name : {"a.txt", "gfx/ab", "zeros"}) set_mtime(root / name, GOLDEN_A_TIME);
}

}  // namespace test_support
