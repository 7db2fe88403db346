// The console BIOS's Huffman streams (0x24, 0x28) seen from the tests,
// written from the format's public description alone: a decoder that reads
// the tree and the bit stream as the BIOS does and says what is wrong, a
// reading of the tree's code lengths, and the optimal code's cost by the
// textbook merge of the two lightest weights, so that the packer's encoder
// is checked against code that shares nothing with it.
#ifndef ROMWELD_TESTS_SUPPORT_HUFFMAN_REFERENCE_H
#define ROMWELD_TESTS_SUPPORT_HUFFMAN_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Decodes the body of a Huffman stream (the whole stream is given) to
// `size` bytes in out. The BIOS writes 32-bit units, so the bit stream
// must hold the symbols of the size rounded up to 4 bytes; every one of
// them is read. Returns what is wrong first, or "" for a sound stream that
// ends with its last unit.
std::string decode_huffman_stream(const std::vector<std::uint8_t>& stream, std::size_t size,
                                  std::vector<std::uint8_t>& out);

// What a stream's tree table holds, read from the root.
struct huffman_tree_facts {
    std::string fault;                  // "" when the tree is sound
    std::vector<unsigned> code_length;  // per symbol value, 0 when no leaf holds it
    std::size_t leaves = 0;             // leaves reached from the root
    std::size_t table_bytes = 0;        // the tree-size byte and every node
};
huffman_tree_facts read_huffman_tree(const std::vector<std::uint8_t>& stream);

// The fewest bits any prefix code spends on symbols with these counts.
std::uint64_t optimal_huffman_bits(const std::vector<std::uint64_t>& counts);

// The length of the shortest Huffman stream of data the format allows: the
// optimal code's bits for the symbols (padding included) and the smallest
// table that holds their tree.
std::size_t smallest_huffman_stream(const std::vector<std::uint8_t>& data, unsigned symbol_bits);

// The symbols a Huffman stream of data codes, counted, padding included:
// the decoded size rounded up to 4 bytes, padded with `padding`.
std::vector<std::uint64_t> huffman_symbol_counts(const std::vector<std::uint8_t>& data, unsigned symbol_bits,
                                                 std::uint8_t padding);

}  // namespace test_support

#endif
