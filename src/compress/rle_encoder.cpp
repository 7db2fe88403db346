#include "compress/rle_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "compress/bios_stream.h"
#include "compress/sliding_minimum.h"

namespace romweld {

namespace {

// The cheapest parse as a shortest path over positions, each position
// reached by the block that ends there: a literal block of k bytes costs
// 1 + k, a run costs 2 whatever its length. Both kinds of predecessor form
// windows whose ends only move forward, so each is a sliding minimum:
// literal blocks start in [j - 128, j - 1] (compared by cost minus start, as
// their cost grows with their length); runs start in [s, j - 3], s being the
// later of j - 130 and the start of the run of equal bytes that ends at j.
// The result holds, for each block from the first, +k for k literals or -r
// for a run of r.
std::vector<std::int16_t> cheapest_parse(std::span<const std::uint8_t> data) {
    std::size_t n = data.size();
    std::vector<std::int16_t> block_ending_at(n + 1, 0);
    constexpr std::size_t COST_RING = 256;
    std::array<std::int64_t, COST_RING> cost{};
    sliding_minimum<COST_RING> literal_starts;
    sliding_minimum<COST_RING> run_starts;
    std::size_t run_start = 0;
    for (std::size_t j = 1; j <= n; ++j) {
        if (j >= 2 && data[j - 1] != data[j - 2]) run_start = j - 1;
        std::size_t i = j - 1;
        literal_starts.push(static_cast<std::uint32_t>(i), cost[i % COST_RING] - static_cast<std::int64_t>(i));
        literal_starts.drop_before(static_cast<std::uint32_t>(j > RLE_MAX_LITERALS ? j - RLE_MAX_LITERALS : 0));
        std::int64_t best = literal_starts.best_value() + static_cast<std::int64_t>(j) + 1;
        std::int16_t block = static_cast<std::int16_t>(j - literal_starts.best_position());
        if (j >= RLE_MIN_RUN) {
            std::size_t start = j - RLE_MIN_RUN;
            run_starts.push(static_cast<std::uint32_t>(start), cost[start % COST_RING]);
            run_starts.drop_before(
                static_cast<std::uint32_t>(std::max(run_start, j > RLE_MAX_RUN ? j - RLE_MAX_RUN : 0)));
            if (!run_starts.empty() && run_starts.best_value() + 2 < best) {
                best = run_starts.best_value() + 2;
                block = static_cast<std::int16_t>(-static_cast<int>(j - run_starts.best_position()));
            }
        }
        cost[j % COST_RING] = best;
        block_ending_at[j] = block;
    }
    std::vector<std::int16_t> blocks;
    for (std::size_t j = n; j > 0; j -= static_cast<std::size_t>(std::abs(block_ending_at[j])))
        blocks.push_back(block_ending_at[j]);
    std::reverse(blocks.begin(), blocks.end());
    return blocks;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_rle(std::span<const std::uint8_t> input) {
    if (!fits_stream(input.size())) return std::nullopt;
    std::vector<std::int16_t> blocks = cheapest_parse(input);
    std::vector<std::uint8_t> out;
    out.reserve(STREAM_HEADER_SIZE + input.size() + input.size() / RLE_MAX_LITERALS + 1);
    append_stream_header(out, RLE_STREAM_TYPE, input.size());
    const std::uint8_t* next = input.data();
    for (std::int16_t block : blocks) {
        if (block > 0) {
            out.push_back(static_cast<std::uint8_t>(block - 1));
            out.insert(out.end(), next, next + block);
            next += block;
        } else {
            out.push_back(static_cast<std::uint8_t>(0x80 | (-block - static_cast<int>(RLE_MIN_RUN))));
            out.push_back(*next);
            next -= block;
        }
    }
    return out;
}

std::size_t rle_stream_lower_bound(std::span<const std::uint8_t> input) {
    // Bytes outside runs of three or more can only be literals: a byte each,
    // and a block header per 128 of them at least. A run of r equal bytes
    // costs at least 2 per whole 130 and, for what is left, the smaller of
    // its length and 2 (one more run, or literals).
    std::size_t run_bytes = 0;
    std::size_t literals = 0;
    for (std::size_t i = 0; i < input.size();) {
        std::size_t end = i + 1;
        while (end < input.size() && input[end] == input[i]) ++end;
        std::size_t length = end - i;
        if (length < RLE_MIN_RUN)
            literals += length;
        else
            run_bytes += 2 * (length / RLE_MAX_RUN) + std::min<std::size_t>(length % RLE_MAX_RUN, 2);
        i = end;
    }
    return STREAM_HEADER_SIZE + run_bytes + literals + (literals + RLE_MAX_LITERALS - 1) / RLE_MAX_LITERALS;
}

}  // namespace romweld
