// The tree packer: walks the directory tree below the root depth first,
// prints the indented listing on standard output, and writes every file's
// stored name and contents and every directory's stored name and table
// through the output stream.
#ifndef ROMWELD_TREE_TREE_PACKER_H
#define ROMWELD_TREE_TREE_PACKER_H

#include <cstdint>
#include <optional>
#include <vector>

#include "compress/compression_rule.h"
#include "host/host.h"
#include "image/image_format.h"

namespace romweld {

// The host's path limit, terminator included.
inline constexpr std::size_t WORKING_PATH_SIZE = host::PATH_LIMIT;

// The root path, then a separator and a name for each level of the walk: it
// always names the entry being handled, for messages and for the host.
// Owned by the walk; set_working_path starts it at the root.
extern char working_path[WORKING_PATH_SIZE];

// The list of a directory's entries while it is being scanned, kept in the
// form the image stores it: `table` holds one 16-byte record per entry
// packed so far, encoded as it will stand in the image and in table order
// (so the list is written as the directory's table in one block, and costs
// 16 bytes per entry); `name` is the directory's name (none for the root),
// held by the caller, not copied.
struct entry_list {
    std::vector<unsigned char> table;
    const char* name = nullptr;
};

// Copies the root path into working_path; a path that does not fit ends the
// run with "path too long.".
void set_working_path(const char* root_path);

// Keeps a file out of the packed tree wherever it appears below the root:
// the output image, which would otherwise be packed half-written, and the
// files the build writes after it. May be called for several files.
void exclude_from_tree(const host::identity& file);

// Leaves out every entry whose path relative to the root ('/'-joined, see
// pattern/path_pattern.h) matches one of the patterns (-x). An excluded
// directory is not opened: nothing below it is listed, packed or read.
void exclude_paths(const std::vector<const char*>& patterns);

// Turns the listing on standard output off (-q) or on (the default).
void set_listing(bool on);

// Walks without writing (-n): directories are read and their entries listed
// and observed, and every entry meets the checks packing makes, with the
// same messages (a file is opened and closed, never read, and not passed to
// the input observer); nothing goes to the output stream, which need not be
// open, and the caller then writes no table either.
void set_names_only(bool on);

// Passes the path relative to the root of every entry packed, in listing
// order, to observer (none by default).
void observe_entries(void (*observer)(const char* relative_path));

// Fixes the build time (from SOURCE_DATE_EPOCH): every directory is stamped
// with it instead of the time of writing, and later file times are lowered
// to it. Without it (nullopt, the default), directories carry the time
// their table is written.
void set_fixed_time(std::optional<std::int32_t> seconds);

// Passes the path of every directory and file the walk reads to observer
// (none by default) as it opens it, links followed: the build's inputs.
void observe_inputs(void (*observer)(const char* path));

// Compresses the files the rules pick (none by default); rules must outlive
// the walk. Directories are never compressed.
void set_compression_rules(const std::vector<compression_rule>& rules);

// After the walk, for the warnings about rules without effect: what each
// -z rule did over the files packed, and the -x patterns that matched no
// entry met (below a directory another pattern left out, nothing is met).
const rule_tally& compression_rules_used();
std::vector<const char*> unmatched_exclusions();

// Whether any file has been stored as a compressed stream: the header then
// carries ROMWELD_HEADER_VERSION_ENCODED.
bool packed_encoded_file();

// Scans the directory named by working_path into list and packs everything
// below it, each directory's entries in the byte order of their names;
// depth is 1 for the root's entries and sets the indentation.
void scan_dir(entry_list& list, const char* name, int depth);

// Writes a directory's stored name (the root has none) and its table, and
// fills the directory's record.
void write_dir(dir_entry& record, const entry_list& list);

// Frees the list: its records and their memory. The name is the caller's
// and is left as it is.
void free_list(entry_list& list);

// Seconds since 1970 clamped to the signed 32-bit range the image stores.
std::int32_t clamp_time(long long seconds);

}  // namespace romweld

#endif  // ROMWELD_TREE_TREE_PACKER_H
