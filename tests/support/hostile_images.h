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

// After program (padded to 16 bytes), candidates "RW" headers, one every 32
// bytes, each with a root table of its own: 16 records, of which the first
// 15 are sound and name one 240-byte name and the last lies after its
// table. The tables overlap, one record apart, so a search that checks each
// candidate's table in full reads every record and the long name 15 times.
bytes staggered_headers_image(const bytes& program, std::size_t candidates);

// After program, a sound header whose tree is levels tables of 15
// directories that all share one table, named by the 15 suffixes of one
// 240-byte name, then filler up to size bytes and the root table. With
// long_names the names differ only past their first 16 bytes ("aaa...z"),
// so comparing two of them reads far into both; otherwise in their first
// byte. A walk that follows every directory visits 15^levels tables.
bytes shared_names_image(const bytes& program, std::size_t size, std::size_t levels, bool long_names);

}  // namespace test_support

#endif
