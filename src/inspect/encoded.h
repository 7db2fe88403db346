// Encoded files on the host: their names for listings, their contents
// decoded for extraction, and the check of a stream that holds none of its
// output. All of it goes through the console reader's decoder
// (reader/romweld_decode.h), so the host and the console agree on every
// stream.
#ifndef ROMWELD_INSPECT_ENCODED_H
#define ROMWELD_INSPECT_ENCODED_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/image_walk.h"

namespace romweld {

// "raw", "lz77", "rle", "huff4", "huff8", or the byte in hexadecimal for
// any other value.
std::string encoding_name(std::uint32_t encoding);

// Whether the image's header says it may hold encoded files (version 2).
bool image_may_hold_encoded_files(const romweld_fs& fs);

// Why an entry's stream is wrong, with the offset in the image where the
// decoder stopped, or nothing for a sound stream or a raw entry. The stream
// is followed without its output being held (no window is needed to tell
// that every reference and read stays inside), and an LZ77 reference to the
// byte just before counts as wrong: the console's Vram calls cannot decode
// it. (An encoded file in a version 1 image is refused before, by the
// reader's record check: see walk_tree.)
std::optional<violation> check_encoded_file(const romweld_fs& fs, const romweld_entry& file, const std::string& path);

// Walks the tree below top (walk_tree's checks) and follows every stream
// as it passes its file: the first violation of either kind, the tree's
// first. Each entry is also handed to visit, if given, as walk_tree does.
std::optional<violation> check_tree_and_streams(const romweld_fs& fs, const romweld_entry& top,
                                                const entry_visitor& visit = {});

// The contents of a file, decoded; on failure, why.
bool decoded_contents(const romweld_fs& fs, const romweld_entry& file, std::vector<std::uint8_t>& contents,
                      std::string& error);

}  // namespace romweld

#endif
