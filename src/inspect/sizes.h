// What fills a cartridge: every byte of an image counted in exactly one part
// (the program, the file system's own bytes, file data, what follows the
// file system), every directory's share and the largest files, as
// romweld-ls --sizes prints them.
#ifndef ROMWELD_INSPECT_SIZES_H
#define ROMWELD_INSPECT_SIZES_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inspect/image_walk.h"

namespace romweld {

// How many of the largest files --sizes names.
inline constexpr std::size_t LARGEST_FILES_SHOWN = 10;

// A file's data as stored, and as the program sees it once decoded (the
// same for a file stored as it is).
struct file_data_size {
    std::uint64_t stored = 0;
    std::uint64_t decoded = 0;
    bool encoded = false;
    std::uint32_t encoding = 0;  // the record's encoding byte (files only)
};

// The files of one encoding (raw, lz77, rle, ...) taken together.
struct method_total {
    std::uint32_t files = 0;
    file_data_size data;
};

struct sized_path {
    std::string path;  // "/" for the root; "a/b" below it
    std::uint64_t bytes = 0;
    file_data_size data;  // files only
};

struct size_profile {
    std::uint64_t image = 0;
    // The image in order: program + file_system + after_file_system.
    std::uint64_t program = 0;  // the system image and the zeros aligning the header
    std::uint64_t file_system = 0;
    std::uint64_t after_file_system = 0;  // padding a release step added, or anything else
    // The file system in parts: header + names + tables + padding + file
    // data + unreferenced.
    std::uint64_t header = 0;
    std::uint64_t names = 0;    // stored names, each with its terminating zeros
    std::uint64_t tables = 0;   // 16 bytes per entry, the root's table included
    std::uint64_t padding = 0;  // zeros after file data up to the next 16-byte boundary
    file_data_size file_data;
    std::uint64_t unreferenced = 0;  // bytes no record reaches (none in an image romweld wrote)
    std::uint32_t files = 0;
    std::uint32_t encoded_files = 0;
    // Every directory with the bytes it takes (its stored name, its table and
    // everything below it), and every file with the bytes of its data; both
    // largest first, ties in path order.
    std::vector<sized_path> directories;
    std::vector<sized_path> largest_files;
    // The files by encoding, in the order of the encoding byte (raw first),
    // so that a new encoding needs nothing here; and every file stored
    // larger than its contents (a forced method that did not pay), in path
    // order.
    std::map<std::uint32_t, method_total> methods;
    std::vector<sized_path> stored_larger;
};

// Counts the image whose file system fs is mounted. Follows every stream as
// --check does (the decoded sizes are only true of sound streams) and stops
// at the first violation.
std::optional<violation> profile_sizes(const romweld_fs& fs, std::uint64_t image_size, size_profile& profile);

enum class sizes_format { text, json };

// Prints the profile of the image (all files are counted, the
// LARGEST_FILES_SHOWN largest named). Returns the exit status.
int print_sizes(const std::string& image_path, const std::vector<std::uint8_t>& image, sizes_format format);

}  // namespace romweld

#endif
