// Choosing how a file is stored: as it is, or as one of the BIOS's
// compressed streams.
#ifndef ROMWELD_COMPRESS_COMPRESSION_H
#define ROMWELD_COMPRESS_COMPRESSION_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace romweld {

enum class compression_method : std::uint8_t {
    none,       // the bytes as they are
    lz77,       // always the LZ77 stream, even when it is the larger
    rle,        // always the run-length stream, even when it is the larger
    automatic,  // the smallest of the two streams and the bytes themselves
};

// How a file's bytes are stored: the encoding byte of its record (0 for the
// bytes as they are, else the stream's type byte) and, when encoded, the
// stream.
struct stored_contents {
    std::uint8_t encoding = 0;
    std::vector<std::uint8_t> stream;
};

// Encodes contents by method. automatic takes the shortest of raw, LZ77 and
// run-length, a tie going to raw and then to LZ77, and stores contents too
// large for a stream as they are; lz77 and rle give nothing for them.
std::optional<stored_contents> store_contents(compression_method method, std::span<const std::uint8_t> contents);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_COMPRESSION_H
