// Reading a finished image on the host: finding its file systems, walking a
// tree safely, and checking every invariant a reader relies on. Records are
// read through the console reader (reader/romweld_fs.h), so the host tool and
// the console share one implementation. Images are treated as hostile: every
// search and walk here takes time and memory linear in the image.
#ifndef ROMWELD_INSPECT_IMAGE_WALK_H
#define ROMWELD_INSPECT_IMAGE_WALK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/file_system_probe.h"
#include "inspect/names.h"
#include "reader/romweld_fs.h"

namespace romweld {

// An offset or address as messages write it: "0x" and lower-case digits.
std::string hex(std::uint32_t value);

// No path below the root can be longer than this: romweld reads its tree
// through paths of at most this many bytes.
inline constexpr std::size_t MAX_PATH_LENGTH = 4096;

// The first thing found wrong in an image, and where. Names taken from the
// image are already escaped for a terminal.
struct violation {
    std::uint32_t offset;
    std::string text;
};

// Every file system in an image (its first byte at ROM_BASE).
struct file_system_survey {
    // Offsets of all valid headers, ascending: header fields, root record and
    // every record of the root table check out, as for the reader's mount.
    // The first one is what a console scan from the end of the program finds.
    std::vector<std::uint32_t> headers;
    // The valid header whose root table ends the image, or is followed only
    // by padding (all 0x00 or all 0xFF bytes): where romweld put it.
    std::optional<std::uint32_t> ending;
    std::uint32_t padding = 0;      // bytes after that root table
    std::uint8_t padding_byte = 0;  // 0x00 or 0xFF
};

// Finds every valid header. Each candidate costs O(log n) once a root table
// has been seen by more than a few candidates, so a hostile image full of
// "RW" candidates sharing root tables is searched in O(n log n).
file_system_survey survey_file_systems(const std::vector<std::uint8_t>& image);

// Root records read one by one before the index is built: enough for any
// ordinary image, where one or two candidates get this far. The second form
// takes another budget, so that tests and the fuzzer can compare the index
// (budget 0) with reading every record (a budget above the image's size).
inline constexpr std::uint64_t DIRECT_RECORD_BUDGET = 1 << 16;
file_system_survey survey_file_systems(const std::vector<std::uint8_t>& image, std::uint64_t direct_records);

// Mounts the file system of a whole image: the one that ends the image if
// there is one, otherwise the first valid header.
bool mount_image(const std::vector<std::uint8_t>& image, romweld_fs& fs);
bool mount_at(const std::vector<std::uint8_t>& image, std::uint32_t header_offset, romweld_fs& fs);

// Why an image holds no file system that ends it: the problem --check reports.
violation diagnose_missing_file_system(const std::vector<std::uint8_t>& image);

// Called for each entry below the walk's top: on the way down (leaving ==
// false) and, for directories, once more after their contents. path is the
// entry's path from the top ("a/b"), valid only during the call.
using entry_visitor = std::function<void(const romweld_entry& entry, const std::string& path, bool leaving)>;

// Walks the subtree below top depth first, in table order, without
// recursion, in memory linear in its depth and size. Stops at the first
// invalid record, at a name that is not a plain file name, at a path longer
// than MAX_PATH_LENGTH, at an item (file or directory) reached twice or
// overlapping another, and at a name that appears twice in one directory
// (checked once the directory's entries have all been visited).
std::optional<violation> walk_tree(const romweld_fs& fs, const romweld_entry& top, const std::string& top_path,
                                   const entry_visitor& visit);

// That a console scan from the end of the program finds no earlier file
// system before the one whose header is at header_offset
// (earlier_file_system).
std::optional<violation> check_console_finds(const std::vector<std::uint8_t>& image, std::uint32_t header_offset);

// Checks every invariant of a complete image, padding after it allowed, and
// check_console_finds for the file system that ends it.
std::optional<violation> check_image(const std::vector<std::uint8_t>& image);

}  // namespace romweld

#endif
