// The code tree of a BIOS Huffman stream, laid out as the BIOS reads it.
//
// The table starts with the tree-size byte and the root node; every other
// node sits in a pair, left child (bit 0) then right child (bit 1). An
// inner node's byte holds, in bits 0-5, how many pairs after its own pair
// its children's pair comes, less one, and in bits 7 and 6 whether its left
// and right child are symbols. So a node's children must follow it within
// 64 pairs: a plain breadth-first layout of a bushy tree breaks that, and
// the layout here orders the pairs to keep every node's children in reach.
#ifndef ROMWELD_COMPRESS_HUFFMAN_TREE_H
#define ROMWELD_COMPRESS_HUFFMAN_TREE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace romweld {

// Pairs after its own that a node's children may come: offsets 0 to 63.
inline constexpr std::size_t HUFFMAN_MAX_CHILD_DISTANCE = 64;

struct huffman_tree {
    // The tree-size byte and the nodes: a multiple of 4 bytes, so that the
    // bit stream after the 4-byte header starts on a 4-byte boundary.
    std::vector<std::uint8_t> table;
    // Per symbol, its code word's length and bits (first bit highest).
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint64_t> codes;
};

// The canonical tree of code lengths (a complete prefix code, or a single
// symbol of length 1, or none at all), laid out; nothing when no order of
// its pairs this layout tries keeps every node's children within reach.
// A lone symbol fills both leaves of the root; an empty tree has two leaves
// of 0.
std::optional<huffman_tree> lay_out_huffman_tree(std::span<const std::uint8_t> lengths);

// The same for a code no longer than 8 bits (up to 256 symbols), which can
// always be laid out: its pairs keep the order they have in the laid-out
// tree of all 256 codes of 8 bits, of which it is a part.
huffman_tree lay_out_short_huffman_tree(std::span<const std::uint8_t> lengths);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_HUFFMAN_TREE_H
