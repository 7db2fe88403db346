// The BIOS's Huffman streams (type 0x24 for 4-bit symbols, 0x28 for 8-bit):
// the code is the optimal one for the file's symbols wherever the BIOS's
// tree layout can hold its tree, which is every file met so far; otherwise
// the best shorter code whose tree it holds.
#ifndef ROMWELD_COMPRESS_HUFFMAN_ENCODER_H
#define ROMWELD_COMPRESS_HUFFMAN_ENCODER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compress/huffman_tree.h"

namespace romweld {

// How a file is coded: its symbols' counts (the padding symbols included)
// and the laid-out tree.
struct huffman_plan {
    unsigned symbol_bits = 8;  // 4 or 8
    std::vector<std::uint64_t> counts;
    std::uint8_t padding_symbol = 0;
    huffman_tree tree;
    // Whether the tree is that of the optimal code for counts; false when
    // no layout of it was found and a shorter code stands in.
    bool optimal = true;
};

// How many times each byte value occurs in input.
using byte_counts = std::array<std::uint64_t, 256>;
byte_counts count_bytes(std::span<const std::uint8_t> input);

// The plan for input in symbols of symbol_bits (4 or 8). The symbols are
// padded to the decoded size rounded up to 4 bytes with the most common
// one (the lowest of equals), which adds the fewest bits. The second form
// takes the input's byte counts and size, so that both widths share one
// pass over the input.
huffman_plan plan_huffman(std::span<const std::uint8_t> input, unsigned symbol_bits);
huffman_plan plan_huffman(const byte_counts& bytes, std::size_t size, unsigned symbol_bits);

// The length of the plan's stream, header included.
std::size_t huffman_stream_size(const huffman_plan& plan);

// The whole stream, header included; nothing when the input is too large
// for a stream (fits_stream). The same input always gives the same bytes.
std::optional<std::vector<std::uint8_t>> encode_huffman(std::span<const std::uint8_t> input, unsigned symbol_bits);
std::vector<std::uint8_t> encode_huffman(std::span<const std::uint8_t> input, const huffman_plan& plan);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_HUFFMAN_ENCODER_H
