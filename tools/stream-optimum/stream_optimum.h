// The smallest stream lengths the console BIOS's LZ77 (0x10), run-length
// (0x30) and Huffman (0x24, 0x28) formats allow for an input, found by brute
// force (LZ77, run-length) or the textbook merge of the two lightest weights
// (Huffman) from the formats' description alone, so that the packer's encoders are measured against
// code that shares nothing with them. Used by the encoders' tests and by the
// compression benchmark, so it needs nothing of either.
#ifndef ROMWELD_TOOLS_STREAM_OPTIMUM_H
#define ROMWELD_TOOLS_STREAM_OPTIMUM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image_tools {

// The length of the shortest LZ77 stream (header included) that decodes to
// data without a reference to the byte just before, counting the flag bytes
// exactly. Every length at every distance is tried: slow on large inputs.
std::size_t smallest_lz77_stream(const std::vector<std::uint8_t>& data);

// The length of the shortest run-length stream (header included) for data.
std::size_t smallest_rle_stream(const std::vector<std::uint8_t>& data);

// The fewest bits any prefix code spends on symbols with these counts (a
// lone symbol still takes a bit each).
std::uint64_t optimal_huffman_bits(const std::vector<std::uint64_t>& counts);

// The symbols a Huffman stream of data codes, counted, padding included:
// the decoded size rounded up to 4 bytes, padded with `padding`.
std::vector<std::uint64_t> huffman_symbol_counts(const std::vector<std::uint8_t>& data, unsigned symbol_bits,
                                                 std::uint8_t padding);

// The length of the shortest Huffman stream of data (header included) with
// symbols of symbol_bits (4 or 8), the BIOS's tree layout set aside: the
// optimal code's bits for the symbols, the padding included, and the
// smallest table that holds their tree.
std::size_t smallest_huffman_stream(const std::vector<std::uint8_t>& data, unsigned symbol_bits);

}  // namespace image_tools

#endif
