#include "compress/huffman_tree.h"

#include <algorithm>

namespace romweld {

namespace {

struct tree_node {
    bool leaf = false;
    std::uint8_t symbol = 0;
    std::uint32_t child[2] = {0, 0};  // an inner node's children
    std::uint8_t depth = 0;
    std::uint64_t path = 0;  // the code bits that lead here, first bit highest
};

using node_list = std::vector<tree_node>;

std::uint32_t add_child(node_list& nodes, std::uint32_t parent, unsigned bit) {
    auto id = static_cast<std::uint32_t>(nodes.size());
    tree_node child;
    child.depth = static_cast<std::uint8_t>(nodes[parent].depth + 1);
    child.path = nodes[parent].path << 1 | bit;
    nodes.push_back(child);
    nodes[parent].child[bit] = id;
    return id;
}

// The canonical tree: on each level, its symbols (in order) take the first
// places and inner nodes the rest. Node 0 is the root. Nothing when the
// lengths are not a complete prefix code.
std::optional<node_list> canonical_tree(std::span<const std::uint8_t> lengths) {
    std::vector<std::vector<std::uint8_t>> by_length;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == 0) continue;
        if (by_length.size() <= lengths[s]) by_length.resize(lengths[s] + 1u);
        by_length[lengths[s]].push_back(static_cast<std::uint8_t>(s));
    }
    node_list nodes(1);
    std::size_t symbols = 0;
    for (const auto& level : by_length) symbols += level.size();
    if (symbols < 2) {
        // Two leaves under the root: the lone symbol twice, or two zeros.
        std::uint8_t only = symbols == 1 ? by_length[1].at(0) : 0;
        for (unsigned bit = 0; bit < 2; ++bit) {
            std::uint32_t id = add_child(nodes, 0, bit);
            nodes[id].leaf = true;
            nodes[id].symbol = only;
        }
        return nodes;
    }
    std::vector<std::uint32_t> inner = {0};
    for (std::size_t depth = 1; depth < by_length.size(); ++depth) {
        const std::vector<std::uint8_t>& leaves = by_length[depth];
        if (leaves.size() > 2 * inner.size()) return std::nullopt;
        std::vector<std::uint32_t> next;
        for (std::size_t place = 0; place < 2 * inner.size(); ++place) {
            std::uint32_t id = add_child(nodes, inner[place / 2], static_cast<unsigned>(place % 2));
            if (place < leaves.size()) {
                nodes[id].leaf = true;
                nodes[id].symbol = leaves[place];
            } else {
                next.push_back(id);
            }
        }
        inner = std::move(next);
    }
    if (!inner.empty()) return std::nullopt;
    return nodes;
}

// An inner node whose children's pair is not placed yet, and the pair it
// sits in itself.
struct waiting_node {
    std::uint32_t node;
    std::uint32_t own_pair;
};

std::uint32_t last_pair_for(const waiting_node& node) {
    return node.own_pair + static_cast<std::uint32_t>(HUFFMAN_MAX_CHILD_DISTANCE);
}

// Whether, once `skip` has its children placed at `pair` and `added` nodes
// more wait, the waiting nodes can all still have their children placed in
// time if they take the next pairs oldest first and no other node comes.
bool still_in_time(const std::vector<waiting_node>& waiting, std::size_t skip, std::size_t added,
                   std::uint32_t pair) {
    std::uint32_t next = pair + 1;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (i == skip) continue;
        if (next > last_pair_for(waiting[i])) return false;
        ++next;
    }
    return added == 0 || next + added - 1 <= pair + HUFFMAN_MAX_CHILD_DISTANCE;
}

std::size_t inner_children(const node_list& nodes, std::uint32_t id) {
    return static_cast<std::size_t>(!nodes[nodes[id].child[0]].leaf) + !nodes[nodes[id].child[1]].leaf;
}

// The pair each inner node's children take, in table order (the root's own
// pair is 0). Depth first, which keeps few nodes waiting, but the children
// of a node that would otherwise come too late go first: at each pair, the
// most recent waiting node whose turn leaves every other one in time, else
// the oldest. Nothing when a node's children still come too late.
std::optional<std::vector<std::uint32_t>> order_pairs(const node_list& nodes) {
    std::vector<std::uint32_t> children_pair(nodes.size(), 0);
    std::vector<waiting_node> waiting = {{0, 0}};
    for (std::uint32_t pair = 1; !waiting.empty(); ++pair) {
        std::size_t pick = waiting.size();
        while (pick-- > 0 && !still_in_time(waiting, pick, inner_children(nodes, waiting[pick].node), pair)) {
        }
        if (pick >= waiting.size()) pick = 0;
        waiting_node chosen = waiting[pick];
        if (pair > last_pair_for(chosen)) return std::nullopt;
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(pick));
        children_pair[chosen.node] = pair;
        for (std::uint32_t child : nodes[chosen.node].child)
            if (!nodes[child].leaf) waiting.push_back({child, pair});
    }
    return children_pair;
}

// The table and code words of a tree whose pairs are placed.
huffman_tree write_table(const node_list& nodes, const std::vector<std::uint32_t>& children_pair,
                         std::size_t symbol_count) {
    std::size_t inner = std::count_if(nodes.begin(), nodes.end(), [](const tree_node& n) { return !n.leaf; });
    // The root's pair and one per inner node, made even so that the table
    // fills whole words.
    std::size_t pairs = (1 + inner + 1) & ~std::size_t{1};
    huffman_tree tree;
    tree.table.assign(2 * pairs, 0);
    tree.table[0] = static_cast<std::uint8_t>(pairs - 1);
    tree.lengths.assign(symbol_count, 0);
    tree.codes.assign(symbol_count, 0);
    // Each node with the table index of its own byte.
    std::vector<std::pair<std::uint32_t, std::size_t>> todo = {{0, 1}};
    while (!todo.empty()) {
        auto [id, at] = todo.back();
        todo.pop_back();
        const tree_node& node = nodes[id];
        if (node.leaf) {
            tree.table[at] = node.symbol;
            if (tree.lengths[node.symbol] == 0) {
                tree.lengths[node.symbol] = node.depth;
                tree.codes[node.symbol] = node.path;
            }
            continue;
        }
        std::uint32_t pair = children_pair[id];
        std::uint8_t byte = static_cast<std::uint8_t>(pair - at / 2 - 1);
        if (nodes[node.child[0]].leaf) byte |= 0x80;
        if (nodes[node.child[1]].leaf) byte |= 0x40;
        tree.table[at] = byte;
        todo.push_back({node.child[0], 2 * std::size_t{pair}});
        todo.push_back({node.child[1], 2 * std::size_t{pair} + 1});
    }
    return tree;
}

// Where each pair of the tree of all 256 codes of 8 bits goes, by the path
// of the node whose children it holds.
struct short_code_order {
    node_list nodes;
    std::vector<std::uint32_t> children_pair;

    short_code_order() : nodes(*canonical_tree(std::vector<std::uint8_t>(256, 8))) {
        // This tree is known to fit (the tests check it); were it not to,
        // the breadth-first order would be the fault to report.
        children_pair = order_pairs(nodes).value();
    }

    std::uint32_t pair_of(const tree_node& node) const {
        // In the canonical tree of equal lengths, a node's index follows
        // from its depth and path: 2^depth - 1 + path.
        return children_pair[(std::size_t{1} << node.depth) - 1 + node.path];
    }
};

}  // namespace

std::optional<huffman_tree> lay_out_huffman_tree(std::span<const std::uint8_t> lengths) {
    std::optional<node_list> nodes = canonical_tree(lengths);
    if (!nodes) return std::nullopt;
    std::optional<std::vector<std::uint32_t>> pairs = order_pairs(*nodes);
    if (!pairs) return std::nullopt;
    return write_table(*nodes, *pairs, lengths.size());
}

huffman_tree lay_out_short_huffman_tree(std::span<const std::uint8_t> lengths) {
    static const short_code_order full;
    node_list nodes = canonical_tree(lengths).value();
    // Each inner node's pair keeps its rank in the full tree's order: a
    // node's children came within reach there, and dropping the pairs
    // between them only brings them nearer.
    std::vector<std::uint32_t> inner;
    for (std::uint32_t id = 0; id < nodes.size(); ++id)
        if (!nodes[id].leaf) inner.push_back(id);
    std::sort(inner.begin(), inner.end(), [&](std::uint32_t a, std::uint32_t b) {
        return full.pair_of(nodes[a]) < full.pair_of(nodes[b]);
    });
    std::vector<std::uint32_t> children_pair(nodes.size(), 0);
    for (std::size_t rank = 0; rank < inner.size(); ++rank) children_pair[inner[rank]] = static_cast<std::uint32_t>(rank + 1);
    return write_table(nodes, children_pair, lengths.size());
}

}  // namespace romweld
