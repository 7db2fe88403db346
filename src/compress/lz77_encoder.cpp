#include "compress/lz77_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "compress/bios_stream.h"
#include "compress/sliding_minimum.h"

namespace romweld {

namespace {

// What an item costs in bits: its flag bit and its bytes. A parse of L
// literals and M matches takes L + 2M bytes and ceil((L + M) / 8) flag bytes,
// that is ceil((9L + 17M) / 8) bytes in all; as rounding up never reverses
// an order, the parse with the fewest bits is also the one with the fewest
// bytes, and the flag bytes need no state of their own in the search.
constexpr std::int64_t LITERAL_BITS = 9;
constexpr std::int64_t MATCH_BITS = 17;

// Bytes a and b have in common from their start, up to limit.
std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t i = 0;
    for (; i + 8 <= limit; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (std::uint64_t differ = x ^ y) {
            int bits = std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
            return i + static_cast<std::size_t>(bits) / 8;
        }
    }
    while (i < limit && a[i] == b[i]) ++i;
    return i;
}

// For every position, the longest back-reference the format allows there
// (capped at 18 bytes and at the end of the input) and a distance that
// gives it. The length is exact, not a heuristic's guess: every earlier
// position in the window that could beat the best match so far is compared.
// Hash chains link the positions in the window that start with the same K
// bytes, for several K; a position can only beat a match of b bytes if it
// shares b + 1 bytes, so the search walks the chain of the longest K not
// above b + 1, moving to a longer K's chain as b grows. Repetitive data thus
// needs few comparisons, and the work per position is bounded by the
// 4096-byte window whatever the data.
class match_finder {
public:
    explicit match_finder(std::span<const std::uint8_t> data) : data_(data) {
        std::size_t bits = 8;
        while (bits < HASH_BITS && (std::size_t{1} << bits) < data.size()) ++bits;
        hash_shift_ = 64 - static_cast<int>(bits);
        for (auto& heads : heads_) heads.assign(std::size_t{1} << bits, NONE);
    }

    // The longest match at position p. Positions are given in order, each
    // once; previous is what position p - 1 gave.
    void find(std::size_t p, std::uint8_t previous_length, std::uint16_t previous_distance, std::uint8_t& length,
              std::uint16_t& distance) {
        length = 0;
        distance = 0;
        std::size_t limit = std::min(LZ77_MAX_MATCH, data_.size() - p);
        if (limit < LZ77_MIN_MATCH) return;
        const std::uint8_t* here = data_.data() + p;
        std::size_t best = 0;
        std::size_t best_distance = 0;
        // The reference one position back, one byte shorter, is still there.
        if (previous_length > LZ77_MIN_MATCH) {
            best_distance = previous_distance;
            best = common_length(here - best_distance, here, limit);
        }
        std::array<std::uint32_t*, LEVELS> heads{};
        key_words words = load_key_words(here, data_.size() - p);
        for (std::size_t level = 0; level < LEVELS && KEY_LENGTHS[level] <= limit; ++level)
            heads[level] = &heads_[level][hash(words, level)];
        std::size_t level = level_for(best, limit);
        while (best < limit) {
            std::size_t chain_level = level;
            for (std::uint32_t q = *heads[level]; q != NONE && p - q <= LZ77_MAX_DISTANCE;
                 q = links_[level][q & LINK_MASK]) {
                const std::uint8_t* there = data_.data() + q;
                if (p - q < LZ77_MIN_DISTANCE || there[best] != here[best]) continue;
                std::size_t common = common_length(there, here, limit);
                if (common <= best) continue;
                best = common;
                best_distance = p - q;
                level = level_for(best, limit);
                if (best == limit || level != chain_level) break;
            }
            if (level == chain_level) break;
        }
        for (std::size_t k = 0; k < LEVELS && heads[k] != nullptr; ++k) {
            links_[k][p & LINK_MASK] = *heads[k];
            *heads[k] = static_cast<std::uint32_t>(p);
        }
        if (best >= LZ77_MIN_MATCH) {
            length = static_cast<std::uint8_t>(best);
            distance = static_cast<std::uint16_t>(best_distance);
        }
    }

private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFF;
    // At most 4096 positions are in reach: small tables stay in the cache.
    static constexpr std::size_t HASH_BITS = 14;
    static constexpr std::size_t LEVELS = 4;
    static constexpr std::array<std::size_t, LEVELS> KEY_LENGTHS = {3, 6, 10, 18};
    // Links for twice the window, so a position's link is never overwritten
    // while the position is still in reach.
    static constexpr std::size_t LINK_MASK = 2 * LZ77_MAX_DISTANCE - 1;

    // The chain to walk when the best match so far has best bytes.
    static std::size_t level_for(std::size_t best, std::size_t limit) {
        std::size_t level = 0;
        while (level + 1 < LEVELS && KEY_LENGTHS[level + 1] <= best + 1 && KEY_LENGTHS[level + 1] <= limit) ++level;
        return level;
    }

    // The first 24 bytes at a position (zeros past the end), from which
    // every key is hashed.
    using key_words = std::array<std::uint64_t, 3>;
    static key_words load_key_words(const std::uint8_t* at, std::size_t available) {
        key_words words{};
        std::memcpy(words.data(), at, std::min(available, sizeof words));
        return words;
    }

    // A hash of the first KEY_LENGTHS[level] bytes: the words, the bytes
    // beyond the key masked off.
    std::size_t hash(const key_words& words, std::size_t level) const {
        std::uint64_t mixed = 0;
        std::size_t left = KEY_LENGTHS[level];
        for (std::size_t i = 0; i < words.size() && left > 0; ++i) {
            std::size_t bytes = std::min<std::size_t>(left, 8);
            std::uint64_t word = words[i];
            if (bytes < 8) {
                std::uint64_t mask = (std::uint64_t{1} << (8 * bytes)) - 1;
                word &= std::endian::native == std::endian::little ? mask : ~(~std::uint64_t{0} >> (8 * bytes));
            }
            mixed = (mixed ^ word) * 0x9E3779B97F4A7C15u;
            left -= bytes;
        }
        return static_cast<std::size_t>(mixed >> hash_shift_);
    }

    std::span<const std::uint8_t> data_;
    int hash_shift_ = 48;
    std::array<std::vector<std::uint32_t>, LEVELS> heads_;
    std::array<std::array<std::uint32_t, 2 * LZ77_MAX_DISTANCE>, LEVELS> links_{};
};

// The longest match at every position.
struct match_table {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> distances;
};

match_table find_matches(std::span<const std::uint8_t> data) {
    match_table table{std::vector<std::uint8_t>(data.size()), std::vector<std::uint16_t>(data.size())};
    match_finder finder(data);
    std::uint8_t length = 0;
    std::uint16_t distance = 0;
    for (std::size_t p = 0; p < data.size(); ++p) {
        finder.find(p, length, distance, length, distance);
        table.lengths[p] = length;
        table.distances[p] = distance;
    }
    return table;
}

// The cheapest parse, as the length of the item that ends at each position
// (1 for a literal), found by a shortest path over positions. A match may
// end at j when it starts at some i with j - 18 <= i <= j - 3 whose longest
// match reaches j. Since a match at i gives one a byte shorter at i + 1 with
// the same distance, the starts that reach j form one range [first, j - 3]
// whose ends only move forward: the cheapest start is a sliding minimum.
std::vector<std::uint8_t> cheapest_parse(const match_table& matches) {
    std::size_t n = matches.lengths.size();
    std::vector<std::uint8_t> item_ending_at(n + 1, 0);
    // Costs of the last positions: a match reaches back 18 at most.
    constexpr std::size_t COST_RING = 32;
    std::array<std::int64_t, COST_RING> cost{};
    sliding_minimum<COST_RING> starts;
    std::size_t first_start = 0;
    auto reaches = [&](std::size_t i, std::size_t j) {
        return matches.lengths[i] >= LZ77_MIN_MATCH && i + matches.lengths[i] >= j;
    };
    for (std::size_t j = 1; j <= n; ++j) {
        if (j >= LZ77_MIN_MATCH) {
            std::size_t i = j - LZ77_MIN_MATCH;
            if (matches.lengths[i] >= LZ77_MIN_MATCH) starts.push(static_cast<std::uint32_t>(i), cost[i % COST_RING]);
            while (first_start <= i && !reaches(first_start, j)) ++first_start;
            starts.drop_before(static_cast<std::uint32_t>(first_start));
        }
        std::int64_t best = cost[(j - 1) % COST_RING] + LITERAL_BITS;
        std::uint8_t item = 1;
        if (!starts.empty() && reaches(starts.best_position(), j) && starts.best_value() + MATCH_BITS < best) {
            best = starts.best_value() + MATCH_BITS;
            item = static_cast<std::uint8_t>(j - starts.best_position());
        }
        cost[j % COST_RING] = best;
        item_ending_at[j] = item;
    }
    // The items from the first to the last.
    std::vector<std::uint8_t> items;
    for (std::size_t j = n; j > 0; j -= item_ending_at[j]) items.push_back(item_ending_at[j]);
    std::reverse(items.begin(), items.end());
    return items;
}

std::vector<std::uint8_t> write_stream(std::span<const std::uint8_t> data, const match_table& matches,
                                       const std::vector<std::uint8_t>& items) {
    std::vector<std::uint8_t> out;
    out.reserve(STREAM_HEADER_SIZE + data.size() + items.size() / LZ77_ITEMS_PER_FLAG + 1);
    append_stream_header(out, LZ77_STREAM_TYPE, data.size());
    std::size_t position = 0;
    std::size_t flag_at = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k % LZ77_ITEMS_PER_FLAG == 0) {
            flag_at = out.size();
            out.push_back(0);
        }
        std::size_t length = items[k];
        if (length == 1) {
            out.push_back(data[position]);
        } else {
            std::size_t displacement = matches.distances[position] - 1u;
            out[flag_at] = static_cast<std::uint8_t>(out[flag_at] | (0x80u >> (k % LZ77_ITEMS_PER_FLAG)));
            out.push_back(static_cast<std::uint8_t>((length - LZ77_MIN_MATCH) << 4 | displacement >> 8));
            out.push_back(static_cast<std::uint8_t>(displacement));
        }
        position += length;
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_lz77(std::span<const std::uint8_t> input) {
    if (!fits_stream(input.size())) return std::nullopt;
    match_table matches = find_matches(input);
    std::vector<std::uint8_t> items = cheapest_parse(matches);
    return write_stream(input, matches, items);
}

}  // namespace romweld
