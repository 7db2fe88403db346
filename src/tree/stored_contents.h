// Writing one file's contents into the image as its -z rule says: the bytes
// as they are, or one of the console BIOS's compressed streams.
#ifndef ROMWELD_TREE_STORED_CONTENTS_H
#define ROMWELD_TREE_STORED_CONTENTS_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "compress/compression.h"

namespace romweld {

// What a file's record says about its data.
struct stored_file_data {
    std::uint32_t size = 0;     // bytes in the image: the contents, or the stream
    std::uint8_t encoding = 0;  // ROMWELD_ENCODING_*
};

// Writes length bytes of source (named path in messages) as method says,
// then skips to the next boundary. A file to be compressed is read whole
// into a buffer of its own, released before returning. lz77 or rle on a
// file too large for a stream (16 MiB or more) ends the run naming it;
// auto stores such a file as it is.
stored_file_data write_stored_contents(std::FILE* source, const char* path, std::uint64_t length,
                                       compression_method method);

// Writes a file's contents as already encoded (stored), then skips to the
// next boundary.
stored_file_data write_encoded_contents(const std::vector<std::uint8_t>& contents, const stored_contents& stored);

}  // namespace romweld

#endif  // ROMWELD_TREE_STORED_CONTENTS_H
