// The console BIOS's Huffman streams (0x24, 0x28) seen from the tests,
// written from the format's public description alone: a decoder that reads
// the tree and the bit stream as the BIOS does and says what is wrong, and
// a reading of the tree's code lengths, so that the packer's encoder is
// checked against code that shares nothing with it.
#ifndef ROMWELD_TESTS_SUPPORT_HUFFMAN_REFERENCE_H
#define ROMWELD_TESTS_SUPPORT_HUFFMAN_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream-optimum/stream_optimum.h"

namespace test_support {

// Decodes the body of a Huffman stream (the whole stream is given) to
// `size` bytes in out. Every node the root reaches must lie in the table,
// and every symbol fit its width, whether the bit stream leads there or
// not. The BIOS writes 32-bit words, so the bit stream must hold the
// symbols of the size rounded up to 4 bytes; every one of them is read.
// Returns what is wrong first, or "" once the size is decoded; out holds
// the words decoded whole before a fault (cut to the size), read the stream
// bytes used: to the end of the last unit read, the header alone for a
// faulty tree. Bytes after the last unit are left to the caller to judge.
std::string decode_huffman_stream(const std::vector<std::uint8_t>& stream, std::size_t size,
                                  std::vector<std::uint8_t>& out, std::size_t& read);

// What a stream's tree table holds, read from the root.
struct huffman_tree_facts {
    std::string fault;                  // "" when the tree is sound
    std::vector<unsigned> code_length;  // per symbol value, 0 when no leaf holds it
    std::size_t leaves = 0;             // leaves reached from the root
    std::size_t table_bytes = 0;        // the tree-size byte and every node
};
huffman_tree_facts read_huffman_tree(const std::vector<std::uint8_t>& stream);

// The optimal code's cost and the smallest Huffman stream (tools/).
using image_tools::huffman_symbol_counts;
using image_tools::optimal_huffman_bits;
using image_tools::smallest_huffman_stream;

}  // namespace test_support

#endif
