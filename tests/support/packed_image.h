// Builds real images with the romweld binary, for tests of the readers.
#ifndef ROMWELD_TESTS_SUPPORT_PACKED_IMAGE_H
#define ROMWELD_TESTS_SUPPORT_PACKED_IMAGE_H

#include "support/fixture_tree.h"

namespace test_support {

// Packs root onto system (a file written from system_bytes) with the built
// romweld and returns the image; fails the test on a packer error.
bytes pack_with_romweld(const fs::path& work, const fs::path& root, const bytes& system_bytes);

// The worked example tree: a.txt ("hello") and d/b (20 bytes).
void make_example_tree(const fs::path& root);

// The committed golden image of the worked example (tests/golden), and the
// recipe it was written from: the tree, its times, the system image and the
// build time.
fs::path golden_image_path();
constexpr long long GOLDEN_A_TIME = 1600000000;
constexpr long long GOLDEN_B_TIME = 1600000100;
constexpr long long GOLDEN_BUILD_TIME = 1700000000;
void make_golden_tree(const fs::path& root);
bytes golden_system_image();

// The encoded worked example of docs/format.md (format version 2), packed
// onto golden_system_image() with the -z rules below and SOURCE_DATE_EPOCH
// GOLDEN_BUILD_TIME: a.txt ("hello", stored as it is), gfx/ab ("AB" ten
// times, LZ77) and zeros (40 zero bytes, run-length), all three last written
// at GOLDEN_A_TIME.
fs::path encoded_golden_image_path();
inline const char* const ENCODED_GOLDEN_RULES[] = {"lz77:gfx/**", "auto:**"};
void make_encoded_golden_tree(const fs::path& root);

}  // namespace test_support

#endif
