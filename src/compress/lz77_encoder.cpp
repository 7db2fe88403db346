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
[[gnu::always_inline]] inline std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b,
                                                        std::size_t limit) {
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

// No position, in the finders' tables of positions.
constexpr std::uint32_t NONE = 0xFFFFFFFF;
// The finders' hash tables: at most 4096 positions are in reach, so small
// tables stay in the cache.
constexpr int HASH_BITS = 14;

// A hash, of `bits` bits, of the three bytes at `at`: the shortest match.
std::size_t hash_three_bytes(const std::uint8_t* at, int bits) {
    std::uint32_t key = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16;
    return (key * 0x9E3779B1u) >> (32 - bits);
}

// For every position, the longest back-reference the format allows there
// (capped at 18 bytes and at the end of the input) and the nearest distance
// that gives it, unless the reference one position back, one byte shorter,
// is as long: then its distance is kept. The length is exact, not a
// heuristic's guess.
//
// The positions in the window that start with the same three bytes (by
// hash) form a binary search tree ordered by the suffix that starts there
// (a suffix that ends first sorts first), compared over 18 bytes at most,
// and the newest position is always the root: a new position is put at the
// root by splitting the tree along its own search path. The positions that
// share at least L bytes with a suffix form a range of that order, and the
// newest of a range lies on the search path to any key inside it, so one
// walk from the root meets, for every L, the nearest position sharing L
// bytes. Two positions that share all 18 bytes are never both needed: the
// newer one replaces the older in the tree.
//
// A reference may not reach the byte just before (distance 1), and that
// position is the root whenever it shares the first bytes. The walk then
// sees only its subtree on one side; the other side's best candidates lie
// on that subtree's edge nearest the key, and the position it replaced,
// if any, shares exactly as many bytes as it does. Those are walked too.
//
// A walk meets each position in the window at most once, so the work per
// position is bounded by the window whatever the data; most data needs a
// handful of steps.
class match_finder {
public:
    explicit match_finder(std::span<const std::uint8_t> data) : data_(data) {
        while (hash_bits_ < HASH_BITS && (std::size_t{1} << hash_bits_) < data.size()) ++hash_bits_;
        roots_.assign(std::size_t{1} << hash_bits_, NONE);
        std::size_t slots = std::bit_ceil(std::clamp<std::size_t>(data.size(), 1, 2 * LZ77_MAX_DISTANCE));
        slot_mask_ = slots - 1;
        children_.resize(slots);
        replaced_.resize(slots);
    }

    // The longest match at position p. Positions are given in order, each
    // once; previous is what position p - 1 gave.
    void find(std::size_t p, std::uint8_t previous_length, std::uint16_t previous_distance, std::uint8_t& length,
              std::uint16_t& distance) {
        length = 0;
        distance = 0;
        std::size_t available = data_.size() - p;
        if (available < LZ77_MIN_MATCH) return;  // too short ever to match: left out of the trees
        match_search search{p, std::min(LZ77_MAX_MATCH, available)};
        std::uint32_t root = insert(search);
        if (p > 0 && root == p - 1 && search.previous_common >= LZ77_MIN_MATCH) search_beside_previous(search);
        if (previous_length > LZ77_MIN_MATCH) {
            std::size_t kept = common_length(data_.data() + p - previous_distance, data_.data() + p, search.limit);
            if (kept >= search.best_length) {
                search.best_length = kept;
                search.best_position = p - previous_distance;
            }
        }
        if (search.best_length >= LZ77_MIN_MATCH) {
            length = static_cast<std::uint8_t>(search.best_length);
            distance = static_cast<std::uint16_t>(p - search.best_position);
        }
    }

private:
    // A position's subtrees: those sorting before it and after it.
    static constexpr int SMALLER = 0;
    static constexpr int LARGER = 1;

    // One position's search: the best candidate so far and what the
    // position just before shares with it.
    struct match_search {
        std::size_t position;
        std::size_t limit;  // bytes that may match: 18, fewer near the end
        std::size_t best_length = 0;
        std::size_t best_position = 0;
        std::size_t previous_common = 0;
        int side_of_previous = 0;  // < 0: the key sorts before position - 1, > 0: after, 0: same 18 bytes

        // Longer wins; of equal lengths the nearer.
        void consider(std::size_t length, std::size_t candidate) {
            if (length > best_length || (length == best_length && candidate > best_position)) {
                best_length = length;
                best_position = candidate;
            }
        }
    };

    std::size_t slot(std::uint32_t position) const { return position & slot_mask_; }
    bool in_reach(std::size_t p, std::uint32_t candidate) const {
        return candidate != NONE && p - candidate <= LZ77_MAX_DISTANCE;
    }

    // Puts the position at the root of its tree, weighing every position on
    // the way as a candidate (except the one just before); returns the old
    // root.
    std::uint32_t insert(match_search& s) {
        std::size_t p = s.position;
        const std::uint8_t* here = data_.data() + p;
        std::uint32_t& root = roots_[hash_three_bytes(here, hash_bits_)];
        std::uint32_t old_root = root;
        root = static_cast<std::uint32_t>(p);
        replaced_[slot(root)] = NONE;
        // Where the next position found to sort before (after) p hangs, and
        // how much every such position shares with p: the positions still
        // below share at least the smaller of the two.
        std::array<std::uint32_t*, 2> hang = {&children_[slot(root)][SMALLER], &children_[slot(root)][LARGER]};
        std::array<std::size_t, 2> shared = {0, 0};
        std::size_t available = data_.size() - p;
        for (std::uint32_t node = old_root;;) {
            if (!in_reach(p, node)) {
                *hang[SMALLER] = *hang[LARGER] = NONE;
                break;
            }
            const std::uint8_t* there = data_.data() + node;
            std::size_t common = std::min(shared[SMALLER], shared[LARGER]);
            common += common_length(there + common, here + common, s.limit - common);
            bool previous = node + 1 == p;
            if (previous)
                s.previous_common = common;
            else
                s.consider(common, node);
            if (common == LZ77_MAX_MATCH) {
                *hang[SMALLER] = children_[slot(node)][SMALLER];
                *hang[LARGER] = children_[slot(node)][LARGER];
                replaced_[slot(root)] = node;
                break;
            }
            // The side of p the node sorts on; p's key goes on into the
            // node's subtree facing it.
            int side = common == available || here[common] < there[common] ? LARGER : SMALLER;
            if (previous) s.side_of_previous = side == LARGER ? -1 : 1;
            *hang[side] = node;
            hang[side] = &children_[slot(node)][side ^ 1];
            shared[side] = common;
            node = *hang[side];
        }
        return old_root;
    }

    // The candidates the walk from the root could not see because the root
    // was position p - 1: the edge of each subtree it did not enter that
    // faces the key, and the position p - 1 replaced. None shares more than
    // p - 1 does.
    void search_beside_previous(match_search& s) {
        std::size_t previous = s.position - 1;
        if (s.best_length > s.previous_common) return;
        std::uint32_t replaced = replaced_[slot(static_cast<std::uint32_t>(previous))];
        if (in_reach(s.position, replaced))
            s.consider(common_length(data_.data() + replaced, data_.data() + s.position, s.limit), replaced);
        // Beside a position with the same 18 bytes, no node shares all 18.
        std::size_t most = s.side_of_previous == 0 ? s.previous_common - 1 : s.previous_common;
        std::uint32_t at = slot(static_cast<std::uint32_t>(previous));
        if (s.side_of_previous <= 0) walk_edge(s, children_[at][LARGER], SMALLER, most);
        if (s.side_of_previous >= 0) walk_edge(s, children_[at][SMALLER], LARGER, most);
    }

    // Walks down from node always towards the key (through links), where
    // the shared length only grows, up to most, and the positions only get
    // older: the walk ends once no node below can win.
    void walk_edge(match_search& s, std::uint32_t node, int towards, std::size_t most) {
        const std::uint8_t* here = data_.data() + s.position;
        for (; in_reach(s.position, node); node = children_[slot(node)][towards]) {
            if (s.best_length > most || (s.best_length == most && node < s.best_position)) break;
            s.consider(common_length(data_.data() + node, here, s.limit), node);
        }
    }

    std::span<const std::uint8_t> data_;
    int hash_bits_ = 8;  // grows with the input, up to HASH_BITS
    std::size_t slot_mask_ = 0;
    std::vector<std::uint32_t> roots_;
    // Per position (by slot): the subtrees sorting before and after it, and
    // the position with the same 18 bytes it replaced.
    std::vector<std::array<std::uint32_t, 2>> children_;
    std::vector<std::uint32_t> replaced_;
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

// The fewest bytes a stream of n bytes can take when back-references cover
// at most covered of them: each covers 18 at most, for 17 bits, where a
// literal takes 9.
std::size_t smallest_stream_covering(std::size_t n, std::size_t covered) {
    std::size_t matches = (covered + LZ77_MAX_MATCH - 1) / LZ77_MAX_MATCH;
    std::size_t bits =
        static_cast<std::size_t>(LITERAL_BITS) * (n - covered) + static_cast<std::size_t>(MATCH_BITS) * matches;
    return STREAM_HEADER_SIZE + (bits + 7) / 8;
}

}  // namespace

bool lz77_stream_at_least(std::span<const std::uint8_t> input, std::size_t size) {
    // A back-reference can only start where the next three bytes occurred in
    // the 4096 before. Hash chains over the window find every such start
    // (a hash that merely collides is passed over); the bytes the
    // references from them could reach bound what any parse covers.
    constexpr std::size_t LINK_MASK = 2 * LZ77_MAX_DISTANCE - 1;
    std::size_t n = input.size();
    if (smallest_stream_covering(n, 0) < size) return false;
    std::vector<std::uint32_t> heads(std::size_t{1} << HASH_BITS, NONE);
    std::vector<std::uint32_t> links(LINK_MASK + 1);
    std::size_t covered = 0;
    std::size_t covered_until = 0;
    for (std::size_t p = 0; p + LZ77_MIN_MATCH <= n; ++p) {
        const std::uint8_t* here = input.data() + p;
        std::uint32_t& head = heads[hash_three_bytes(here, HASH_BITS)];
        bool repeats = false;
        for (std::uint32_t q = head; q != NONE && p - q <= LZ77_MAX_DISTANCE; q = links[q & LINK_MASK]) {
            if (std::memcmp(input.data() + q, here, LZ77_MIN_MATCH) == 0) {
                repeats = true;
                break;
            }
        }
        links[p & LINK_MASK] = head;
        head = static_cast<std::uint32_t>(p);
        if (!repeats) continue;
        std::size_t reach = std::min(p + LZ77_MAX_MATCH, n);
        covered += reach - std::max(p, covered_until);
        covered_until = reach;
        if (smallest_stream_covering(n, covered) < size) return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> encode_lz77(std::span<const std::uint8_t> input) {
    if (!fits_stream(input.size())) return std::nullopt;
    match_table matches = find_matches(input);
    std::vector<std::uint8_t> items = cheapest_parse(matches);
    return write_stream(input, matches, items);
}

}  // namespace romweld
