#include "compress/compression.h"

#include <algorithm>
#include <optional>

#include "compress/bios_stream.h"
#include "compress/huffman_encoder.h"
#include "compress/lz77_encoder.h"
#include "compress/rle_encoder.h"

namespace romweld {

namespace {

std::optional<stored_contents> as_stream(std::uint8_t type, std::optional<std::vector<std::uint8_t>> stream) {
    if (!stream) return std::nullopt;
    return stored_contents{type, std::move(*stream)};
}

// The candidate that wins so far: its size, and its stream once written.
struct leader {
    std::size_t size;
    stored_contents stored;
    const huffman_plan* huffman = nullptr;  // a Huffman stream not yet written
};

void take_if_smaller(leader& best, std::size_t size, const huffman_plan& plan) {
    if (size < best.size) best = {size, {}, &plan};
}

stored_contents smallest(std::span<const std::uint8_t> contents) {
    if (!fits_stream(contents.size())) return {};
    // The Huffman streams' sizes follow from the symbol counts alone, which
    // are cheap: known first, they spare the other encoders when those
    // cannot come under them.
    byte_counts counts = count_bytes(contents);
    huffman_plan nibbles = plan_huffman(counts, contents.size(), 4), bytes = plan_huffman(counts, contents.size(), 8);
    std::size_t nibbles_size = huffman_stream_size(nibbles), bytes_size = huffman_stream_size(bytes);
    std::size_t beyond_huffman = std::min(nibbles_size, bytes_size) + 1;
    // Each candidate, in the order ties go, replaces the leader only by
    // coming in under it; LZ77 and run-length are left out when they cannot
    // come under both the leader and the Huffman streams. Data that barely
    // repeats is not LZ77-encoded at all: a quick pass shows that no LZ77
    // stream of it is small enough. Most data has too few runs for the
    // run-length stream, which its runs alone show.
    leader best{contents.size(), {}};
    if (!lz77_stream_at_least(contents, std::min(best.size, beyond_huffman))) {
        stored_contents lz77{LZ77_STREAM_TYPE, *encode_lz77(contents)};
        if (lz77.stream.size() < best.size) best = {lz77.stream.size(), std::move(lz77)};
    }
    if (rle_stream_lower_bound(contents) < std::min(best.size, beyond_huffman)) {
        stored_contents rle{RLE_STREAM_TYPE, *encode_rle(contents)};
        if (rle.stream.size() < best.size) best = {rle.stream.size(), std::move(rle)};
    }
    take_if_smaller(best, nibbles_size, nibbles);
    take_if_smaller(best, bytes_size, bytes);
    if (best.huffman == nullptr) return std::move(best.stored);
    std::uint8_t type = best.huffman->symbol_bits == 4 ? HUFFMAN4_STREAM_TYPE : HUFFMAN8_STREAM_TYPE;
    return {type, encode_huffman(contents, *best.huffman)};
}

}  // namespace

std::optional<stored_contents> store_contents(compression_method method, std::span<const std::uint8_t> contents) {
    switch (method) {
        case compression_method::lz77: return as_stream(LZ77_STREAM_TYPE, encode_lz77(contents));
        case compression_method::rle: return as_stream(RLE_STREAM_TYPE, encode_rle(contents));
        case compression_method::huffman4: return as_stream(HUFFMAN4_STREAM_TYPE, encode_huffman(contents, 4));
        case compression_method::huffman8: return as_stream(HUFFMAN8_STREAM_TYPE, encode_huffman(contents, 8));
        case compression_method::automatic: return smallest(contents);
        case compression_method::none: break;
    }
    return stored_contents{};
}

}  // namespace romweld
