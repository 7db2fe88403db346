#include "compress/compression.h"

#include <algorithm>
#include <optional>

#include "compress/bios_stream.h"
#include "compress/lz77_encoder.h"
#include "compress/rle_encoder.h"

namespace romweld {

namespace {

std::optional<stored_contents> as_stream(std::uint8_t type, std::optional<std::vector<std::uint8_t>> stream) {
    if (!stream) return std::nullopt;
    return stored_contents{type, std::move(*stream)};
}

stored_contents smallest(std::span<const std::uint8_t> contents) {
    if (!fits_stream(contents.size())) return {};
    // Data that barely repeats is not LZ77-encoded at all: a quick pass shows
    // that no LZ77 stream of it comes under the bytes as they are.
    std::optional<stored_contents> lz77;
    if (!lz77_stream_at_least(contents, contents.size()))
        lz77 = stored_contents{LZ77_STREAM_TYPE, *encode_lz77(contents)};
    // The run-length stream wins only by coming in under both the LZ77
    // stream and the bytes as they are; most data cannot, which its runs
    // alone show.
    std::size_t to_beat = lz77 ? std::min(lz77->stream.size(), contents.size()) : contents.size();
    if (rle_stream_lower_bound(contents) < to_beat) {
        stored_contents rle{RLE_STREAM_TYPE, *encode_rle(contents)};
        if (rle.stream.size() < to_beat) return rle;
    }
    if (!lz77 || lz77->stream.size() >= contents.size()) return {};
    return std::move(*lz77);
}

}  // namespace

std::optional<stored_contents> store_contents(compression_method method, std::span<const std::uint8_t> contents) {
    switch (method) {
        case compression_method::lz77: return as_stream(LZ77_STREAM_TYPE, encode_lz77(contents));
        case compression_method::rle: return as_stream(RLE_STREAM_TYPE, encode_rle(contents));
        case compression_method::automatic: return smallest(contents);
        case compression_method::none: break;
    }
    return stored_contents{};
}

}  // namespace romweld
