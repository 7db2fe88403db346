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
    huffman4,   // always the Huffman stream of 4-bit symbols
    huffman8,   // always the Huffman stream of 8-bit symbols
    automatic,  // the smallest of the four streams and the bytes themselves
};

// How a file's bytes are stored: the encoding byte of its record (0 for the
// bytes as they are, else the stream's type byte) and, when encoded, the
// stream.
struct stored_contents {
    std::uint8_t encoding = 0;
    std::vector<std::uint8_t> stream;
};

// Encodes contents by method. automatic takes the shortest of raw, LZ77,
// run-length, 4-bit Huffman and 8-bit Huffman, a tie going to the first of
// them in that order, and stores contents too large for a stream as they
// are; the other methods give nothing for them.
std::optional<stored_contents> store_contents(compression_method method, std::span<const std::uint8_t> contents);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_COMPRESSION_H
