/*
 * Computes the shortest stream each format allows for a byte buffer: dynamic programming over byte
 * positions for LZ77 and run-length, and repeated merging of the two lightest weights for Huffman.
 * Every result counts a 4-byte header. The Huffman size takes its symbol counts from
 * huffman_symbol_counts, moves the padding onto the most common symbol, and adds the bits from
 * optimal_huffman_bits to the size of a table that can hold the tree.
 */
#include "stream-optimum/stream_optimum.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

namespace image_tools {

std::size_t smallest_lz77_stream(const std::vector<std::uint8_t>& data) {
    // best[i][k]: fewest body bytes for the first i bytes when k items of
    // the last flag byte are used (0: the next item needs a new flag byte).
    constexpr std::size_t UNREACHED = std::numeric_limits<std::size_t>::max();
    std::size_t n = data.size();
    // One row per prefix length from 0 to n, each holding the 8 flag-byte states.
    std::vector<std::array<std::size_t, 8>> best(n + 1);
    for (auto& states : best) states.fill(UNREACHED);
    best[0][0] = 0;
    auto relax = [&](std::size_t from, std::size_t to, std::size_t item_bytes) {
        for (std::size_t k = 0; k < 8; ++k) {
            if (best[from][k] == UNREACHED) continue;
            // A literal costs 1 byte and a reference 2, plus the new flag byte when state 0 starts
            // one.
            std::size_t cost = best[from][k] + item_bytes + (k == 0 ? 1 : 0);
            // After the eighth item, state 7 wraps to 0, so the following item pays for a fresh
            // flag byte.
            std::size_t& target = best[to][(k + 1) % 8];
            target = std::min(target, cost);
        }
    };
    // Every edge points forward, so best[i] is final by the time i is reached.
    for (std::size_t i = 0; i < n; ++i) {
        relax(i, i + 1, 1);
        std::size_t longest = 0;
        // A match runs from 3 to 18 bytes and cannot pass the end of the data.
        std::size_t reach = std::min<std::size_t>(18, n - i);
        // Distance 1 is never tried. The search stops early once some distance already matches the
        // full reach.
        for (std::size_t distance = 2; distance <= std::min<std::size_t>(i, 4096) && longest < reach; ++distance) {
            // The source may overlap the bytes being produced, as in a repeating pattern.
            std::size_t length = 0;
            while (length < reach && data[i + length] == data[i + length - distance]) ++length;
            longest = std::max(longest, length);
        }
        // Any shorter prefix of the longest match is also a valid reference, so each length from 3
        // up to longest gets an edge.
        for (std::size_t length = 3; length <= longest; ++length) relax(i, i + length, 2);
    }
    return 4 + *std::min_element(best[n].begin(), best[n].end());
}

std::size_t smallest_rle_stream(const std::vector<std::uint8_t>& data) {
    std::size_t n = data.size();
    std::vector<std::size_t> best(n + 1, std::numeric_limits<std::size_t>::max());
    best[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A raw block copies 1 to 128 bytes and costs one control byte plus the bytes themselves.
        for (std::size_t count = 1; count <= 128 && i + count <= n; ++count)
            best[i + count] = std::min(best[i + count], best[i] + 1 + count);
        // A run of 3 to 130 equal bytes costs 2 bytes, so five equal bytes cost 2 rather than 6.
        for (std::size_t count = 1; count <= 130 && i + count <= n && data[i + count - 1] == data[i]; ++count)
            if (count >= 3) best[i + count] = std::min(best[i + count], best[i] + 2);
    }
    return 4 + best[n];
}

std::uint64_t optimal_huffman_bits(const std::vector<std::uint64_t>& counts) {
    // Zero counts are dropped, so empty or all-zero input returns 0.
    std::multiset<std::uint64_t> weights;
    for (std::uint64_t count : counts)
        if (count != 0) weights.insert(count);
    // A lone symbol still takes a bit each.
    if (weights.size() == 1) return *weights.begin();
    // The sum of all merged weights equals the sum of count times depth. For counts 1, 1 and 2 the
    // merges give 2 and then 4, which is 6 bits.
    std::uint64_t bits = 0;
    while (weights.size() > 1) {
        std::uint64_t merged = *weights.begin();
        weights.erase(weights.begin());
        merged += *weights.begin();
        weights.erase(weights.begin());
        bits += merged;
        weights.insert(merged);
    }
    return bits;
}

std::size_t smallest_huffman_stream(const std::vector<std::uint8_t>& data, unsigned symbol_bits) {
    // Which symbol pads makes no difference to the optimum but for the
    // most common one being cheapest; the count is what matters.
    std::vector<std::uint64_t> counts = huffman_symbol_counts(data, symbol_bits, 0);
    // The padding needed to reach a multiple of 4 bytes, counted in symbols. Five bytes with 4-bit
    // symbols give 3 padding bytes, which is 6 symbols.
    std::size_t padding = (4 - data.size() % 4) % 4 * (8 / symbol_bits);
    counts[0] -= padding;
    *std::max_element(counts.begin(), counts.end()) += padding;
    std::size_t symbols = 0;
    for (std::uint64_t count : counts) symbols += count != 0;
    std::uint64_t bits = optimal_huffman_bits(counts);
    // The table holds the symbol count, at least 2, halved and rounded up, in 4-byte units: 5
    // symbols take 12 bytes. The bits are rounded up to whole 32-bit words.
    return 4 + (std::max<std::size_t>(symbols, 2) + 1) / 2 * 4 + static_cast<std::size_t>((bits + 31) / 32 * 4);
}

std::vector<std::uint64_t> huffman_symbol_counts(const std::vector<std::uint8_t>& data, unsigned symbol_bits,
                                                 std::uint8_t padding) {
    std::vector<std::uint64_t> counts(std::size_t{1} << symbol_bits, 0);
    // For 4-bit symbols the padding byte repeats the nibble in both halves, so each half counts as
    // a padding symbol.
    std::vector<std::uint8_t> padded = data;
    while (padded.size() % 4 != 0) padded.push_back(static_cast<std::uint8_t>(symbol_bits == 4 ? padding * 0x11 : padding));
    for (std::uint8_t byte : padded) {
        if (symbol_bits == 8) {
            ++counts[byte];
        } else {
            // Each byte gives two symbols, its low nibble and its high nibble.
            ++counts[byte & 0x0Fu];
            ++counts[byte >> 4];
        }
    }
    return counts;
}

}  // namespace image_tools
