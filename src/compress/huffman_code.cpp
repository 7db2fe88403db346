#include "compress/huffman_code.h"

#include <algorithm>
#include <numeric>

namespace romweld {

namespace {

// The counted symbols, fewest first, equal counts in symbol order.
std::vector<std::size_t> symbols_by_count(std::span<const std::uint64_t> counts) {
    std::vector<std::size_t> symbols;
    for (std::size_t s = 0; s < counts.size(); ++s)
        if (counts[s] != 0) symbols.push_back(s);
    std::stable_sort(symbols.begin(), symbols.end(),
                     [&](std::size_t a, std::size_t b) { return counts[a] < counts[b]; });
    return symbols;
}

}  // namespace

std::vector<std::uint8_t> optimal_code_lengths(std::span<const std::uint64_t> counts) {
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    std::vector<std::size_t> leaves = symbols_by_count(counts);
    if (leaves.size() == 1) lengths[leaves[0]] = 1;
    if (leaves.size() < 2) return lengths;
    // Two queues, leaves and merged nodes, both in rising weight: the two
    // lightest items are always at their fronts. On a tie the leaf goes
    // first, which keeps the code no deeper than it has to be.
    struct item {
        std::uint64_t weight;
        std::size_t parent;
    };
    std::vector<item> merged;
    std::vector<std::size_t> leaf_parent(leaves.size());
    std::size_t next_leaf = 0, next_merged = 0;
    auto take = [&](std::size_t parent) {
        bool leaf = next_leaf < leaves.size() &&
                    (next_merged == merged.size() || counts[leaves[next_leaf]] <= merged[next_merged].weight);
        if (leaf) {
            leaf_parent[next_leaf] = parent;
            return counts[leaves[next_leaf++]];
        }
        merged[next_merged].parent = parent;
        return merged[next_merged++].weight;
    };
    while (merged.size() + 1 < leaves.size()) {
        // The new node joins its queue only once its two are taken.
        std::size_t parent = merged.size();
        std::uint64_t weight = take(parent);
        weight += take(parent);
        merged.push_back({weight, 0});
    }
    // Depths from the root (the last merged node) down.
    std::vector<std::uint8_t> depth(merged.size(), 0);
    for (std::size_t i = merged.size() - 1; i-- > 0;) depth[i] = static_cast<std::uint8_t>(depth[merged[i].parent] + 1);
    for (std::size_t i = 0; i < leaves.size(); ++i) lengths[leaves[i]] = static_cast<std::uint8_t>(depth[leaf_parent[i]] + 1);
    return lengths;
}

std::vector<std::uint8_t> limited_code_lengths(std::span<const std::uint64_t> counts, unsigned limit) {
    std::vector<std::size_t> leaves = symbols_by_count(counts);
    if (leaves.size() < 2) return optimal_code_lengths(counts);
    // Package and merge: each level's list holds the leaves and the packages
    // (pairs) of the level below, lightest first; a package remembers how
    // many times it holds each leaf. The 2n - 2 lightest items of the top
    // list give each leaf its length: the number of them that hold it.
    struct item {
        std::uint64_t weight;
        std::vector<std::uint16_t> uses;  // per leaf, in leaves' order
    };
    auto leaf_items = [&] {
        std::vector<item> items;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            items.push_back({counts[leaves[i]], std::vector<std::uint16_t>(leaves.size(), 0)});
            items.back().uses[i] = 1;
        }
        return items;
    };
    std::vector<item> list = leaf_items();
    for (unsigned level = 1; level < limit; ++level) {
        std::vector<item> packages;
        for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
            item package{list[i].weight + list[i + 1].weight, list[i].uses};
            for (std::size_t k = 0; k < leaves.size(); ++k) package.uses[k] += list[i + 1].uses[k];
            packages.push_back(std::move(package));
        }
        std::vector<item> next = leaf_items();
        std::vector<item> both;
        std::merge(std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()),
                   std::make_move_iterator(packages.begin()), std::make_move_iterator(packages.end()),
                   std::back_inserter(both), [](const item& a, const item& b) { return a.weight < b.weight; });
        list = std::move(both);
    }
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    for (std::size_t i = 0; i < 2 * leaves.size() - 2 && i < list.size(); ++i)
        for (std::size_t k = 0; k < leaves.size(); ++k) lengths[leaves[k]] = static_cast<std::uint8_t>(lengths[leaves[k]] + list[i].uses[k]);
    return lengths;
}

std::uint64_t coded_bits(std::span<const std::uint64_t> counts, std::span<const std::uint8_t> lengths) {
    return std::inner_product(counts.begin(), counts.end(), lengths.begin(), std::uint64_t{0});
}

}  // namespace romweld
