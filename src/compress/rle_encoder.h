// The BIOS's run-length stream (type 0x30) at the format's optimum: for any
// input it writes a stream no longer than any other valid stream of it.
#ifndef ROMWELD_COMPRESS_RLE_ENCODER_H
#define ROMWELD_COMPRESS_RLE_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace romweld {

// The whole stream, header included; nothing when the input is too large
// for a stream (fits_stream). The same input always gives the same bytes.
std::optional<std::vector<std::uint8_t>> encode_rle(std::span<const std::uint8_t> input);

// A size no run-length stream of input comes under, header included, found
// in one pass over its runs: far cheaper than encoding, it tells when the
// run-length stream cannot beat a size already at hand.
std::size_t rle_stream_lower_bound(std::span<const std::uint8_t> input);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_RLE_ENCODER_H
