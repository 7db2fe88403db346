/*
 * Decodes the console BIOS Huffman format on its own terms: the header's low nibble gives the
 * symbol width, byte 4 the tree size and byte 5 the root, and the bit stream follows the table as
 * 32-bit little-endian units read from the top bit down. Both entry points first check the table's
 * bounds and alignment with table_fault, then walk the tree through child_of. The decoder follows
 * the bits to rebuild the data, while read_huffman_tree only measures the tree. Faults come back
 * as short strings, with an empty string meaning sound.
 */
#include "support/huffman_reference.h"

#include <set>

namespace test_support {

namespace {

constexpr std::size_t TABLE_START = 4;  // the tree-size byte
constexpr std::size_t ROOT = 5;

// The table holds the size byte plus 2 * (n + 1) bytes: with a tree-size byte of 1 it ends at 8,
// with the root at 5 and one pair at 6 and 7.
std::size_t table_end(const std::vector<std::uint8_t>& stream) { return TABLE_START + 2u * stream[TABLE_START] + 2u; }

// The address of a node's child: its pair follows the node's own pair.
std::size_t child_of(const std::vector<std::uint8_t>& stream, std::size_t node, unsigned bit) {
    // The low six bits count pairs past the node's own pair: the root at 5 with offset 0 has
    // children at 4 + 0 + 2 = 6 for bit 0 and 7 for bit 1. A child always lies after its parent,
    // so the tree cannot loop.
    return (node & ~std::size_t{1}) + 2u * (stream[node] & 0x3Fu) + 2u + bit;
}

// Bit 7 of a node marks child 0 as a symbol, and bit 6 marks child 1.
bool child_is_symbol(std::uint8_t node, unsigned bit) { return (node & (bit == 0 ? 0x80u : 0x40u)) != 0; }

std::string table_fault(const std::vector<std::uint8_t>& stream) {
    if (stream.size() <= ROOT) return "body ends early";
    // The table starts at 4, so its end is a multiple of 4 only when the tree-size byte is odd.
    if (table_end(stream) % 4 != 0) return "bit stream not on a 4-byte boundary";
    if (table_end(stream) > stream.size()) return "tree table past the end";
    return "";
}

// What is wrong with any node the root reaches, whether the bit stream
// leads there or not: a child outside the table, a symbol too wide.
std::string reached_node_fault(const std::vector<std::uint8_t>& stream, unsigned symbol_bits) {
    // A node shared by two parents is checked once, so even a heavily shared tree is walked in
    // time linear in its nodes.
    std::set<std::size_t> seen;
    std::vector<std::size_t> inner = {ROOT};
    while (!inner.empty()) {
        std::size_t node = inner.back();
        inner.pop_back();
        if (!seen.insert(node).second) continue;
        for (unsigned bit = 0; bit < 2; ++bit) {
            std::size_t next = child_of(stream, node, bit);
            if (next >= table_end(stream)) return "node outside the tree table";
            if (!child_is_symbol(stream[node], bit))
                inner.push_back(next);
            else if (stream[next] >> symbol_bits != 0)
                return "symbol wider than the stream's symbols";
        }
    }
    return "";
}

}  // namespace

std::string decode_huffman_stream(const std::vector<std::uint8_t>& stream, std::size_t size,
                                  std::vector<std::uint8_t>& out, std::size_t& read) {
    out.clear();
    // Until a unit is read, read covers only the header, which is what a faulty tree reports.
    read = 4;
    if (std::string fault = table_fault(stream); !fault.empty()) return fault;
    unsigned symbol_bits = stream[0] & 0x0Fu;
    if (std::string fault = reached_node_fault(stream, symbol_bits); !fault.empty()) return fault;
    std::size_t at = table_end(stream);  // the next unit of the bit stream
    std::uint32_t unit = 0;
    int bits_left = 0;
    // Words are decoded while 4 * word is below size, so a size of 5 decodes two words, and the
    // second is cut to one byte.
    for (std::size_t word = 0; 4 * word < size; ++word) {
        std::uint32_t value = 0;
        // Each word takes 32 / symbol_bits symbols, the first in its lowest bits: eight nibbles,
        // or four bytes.
        for (unsigned shift = 0; shift < 32; shift += symbol_bits) {
            std::size_t node = ROOT;
            for (;;) {
                if (bits_left == 0) {
                    // read is set before the bounds check, so a short body reports the end of the
                    // last whole unit.
                    read = at;
                    if (at + 4 > stream.size()) return "body ends early";
                    unit = static_cast<std::uint32_t>(stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16) |
                           static_cast<std::uint32_t>(stream[at + 3]) << 24;
                    at += 4;
                    bits_left = 32;
                }
                unsigned bit = unit >> 31;
                unit <<= 1;
                --bits_left;
                std::size_t next = child_of(stream, node, bit);
                if (!child_is_symbol(stream[node], bit)) {
                    node = next;
                    continue;
                }
                value |= static_cast<std::uint32_t>(stream[next]) << shift;
                break;
            }
        }
        // Only whole words reach out, cut to size; a fault inside a word drops the symbols already
        // decoded for it.
        for (std::size_t i = 0; i < 4 && out.size() < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> 8 * i));
    }
    read = at;
    return "";
}

huffman_tree_facts read_huffman_tree(const std::vector<std::uint8_t>& stream) {
    huffman_tree_facts facts;
    facts.fault = table_fault(stream);
    if (!facts.fault.empty()) return facts;
    unsigned symbol_bits = stream[0] & 0x0Fu;
    facts.table_bytes = table_end(stream) - TABLE_START;
    // One entry per possible symbol: 16 for 4-bit symbols, 256 for 8-bit.
    facts.code_length.assign(std::size_t{1} << symbol_bits, 0);
    std::set<std::size_t> seen;
    // Each inner node with its depth; a node reached twice is a fault, so
    // the walk ends.
    std::vector<std::pair<std::size_t, unsigned>> todo = {{ROOT, 0}};
    while (!todo.empty() && facts.fault.empty()) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        for (unsigned bit = 0; bit < 2; ++bit) {
            std::size_t next = child_of(stream, node, bit);
            if (next >= table_end(stream)) facts.fault = "node outside the tree table";
            // Children are recorded, not parents, so a node reached from two parents is a fault.
            if (!seen.insert(next).second) facts.fault = "node reached twice";
            if (!facts.fault.empty()) break;
            if (!child_is_symbol(stream[node], bit)) {
                todo.push_back({next, depth + 1});
                continue;
            }
            ++facts.leaves;
            std::uint8_t symbol = stream[next];
            // The width is checked before code_length is indexed, so a symbol that is too wide
            // never reaches past the vector. A leaf's code is one bit longer than its parent's
            // depth, so a symbol under the root takes 1 bit. A value held by two leaves keeps the
            // first length found, though both count in leaves.
            if (symbol >> symbol_bits != 0)
                facts.fault = "symbol wider than the stream's symbols";
            else if (facts.code_length[symbol] == 0)
                facts.code_length[symbol] = depth + 1;
        }
    }
    return facts;
}

}  // namespace test_support
