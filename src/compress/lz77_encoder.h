// The BIOS's LZ77 stream (type 0x10) at the format's optimum: for any input
// it writes a stream no longer than any other valid stream of that input,
// among those that never refer to the byte just before (the VRAM variant of
// the BIOS call cannot decode those).
#ifndef ROMWELD_COMPRESS_LZ77_ENCODER_H
#define ROMWELD_COMPRESS_LZ77_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace romweld {

// The whole stream, header included; nothing when the input is too large
// for a stream (fits_stream). The same input always gives the same bytes.
std::optional<std::vector<std::uint8_t>> encode_lz77(std::span<const std::uint8_t> input);

// Whether every LZ77 stream of input, header included, takes at least size
// bytes: true is certain, false means it could not be shown. One quick pass
// that only asks where a back-reference could start, so data that barely
// repeats (compressed audio, noise) need not be encoded to learn that its
// stream is longer than the data itself.
bool lz77_stream_at_least(std::span<const std::uint8_t> input, std::size_t size);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_LZ77_ENCODER_H
