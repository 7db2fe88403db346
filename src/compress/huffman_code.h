// Code lengths for the BIOS's Huffman streams: the optimal prefix code for a
// set of symbol counts, and the optimal one among codes no longer than a
// limit, for when the tree of the first cannot be laid out in a stream.
#ifndef ROMWELD_COMPRESS_HUFFMAN_CODE_H
#define ROMWELD_COMPRESS_HUFFMAN_CODE_H

#include <cstdint>
#include <span>
#include <vector>

namespace romweld {

// For each symbol, the length in bits of its code word, 0 for a symbol whose
// count is 0. Among all prefix codes, no other makes the sum of count times
// length smaller. A lone symbol gets length 1 (a code word needs a bit);
// with no symbol at all every length is 0. Equal counts are ordered by
// symbol, so the same counts always give the same lengths.
std::vector<std::uint8_t> optimal_code_lengths(std::span<const std::uint64_t> counts);

// The same among codes whose words are at most limit bits long (package and
// merge); limit must leave room for every counted symbol (2^limit of them).
std::vector<std::uint8_t> limited_code_lengths(std::span<const std::uint64_t> counts, unsigned limit);

// The sum of count times length: the bits the symbols take under a code.
std::uint64_t coded_bits(std::span<const std::uint64_t> counts, std::span<const std::uint8_t> lengths);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_HUFFMAN_CODE_H
