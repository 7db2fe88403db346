// Images built to hurt a reader: deep, shared, crowded with false headers.
// Used by the tests, by the fuzzing corpus and by the measurements of
// romweld-ls on hostile input.
#ifndef ROMWELD_TESTS_SUPPORT_HOSTILE_IMAGES_H
#define ROMWELD_TESTS_SUPPORT_HOSTILE_IMAGES_H

#include "support/image_builder.h"

namespace test_support {

// levels directories, each named "a" and holding the next: "a/a/a/...".
bytes deep_image(std::size_t levels);

// entries files f0, f1, ... whose contents overlap: each holds the names of
// the files after it and the same file_size bytes at its end.
bytes shared_file_image(std::size_t entries, std::size_t file_size);

// levels directories, each listing its child twice (as "x" and "y"): a walk
// that follows both would visit 2^levels directories.
bytes shared_directory_image(std::size_t levels);

// candidates "RW" headers, one every 32 bytes, all sharing one root table of
// records - 1 valid records (all naming one file) and a bad one last.
bytes many_headers_image(std::size_t candidates, std::size_t records);

}  // namespace test_support

#endif
