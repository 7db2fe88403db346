// The smallest stream lengths the console BIOS's LZ77 (0x10) and run-length
// (0x30) formats allow for an input, found by brute force from the formats'
// description alone, so that the packer's encoders are measured against
// code that shares nothing with them. Used by the encoders' tests and by the
// compression benchmark, so it needs nothing of either.
#ifndef ROMWELD_TOOLS_STREAM_OPTIMUM_H
#define ROMWELD_TOOLS_STREAM_OPTIMUM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image_tools {

// The length of the shortest LZ77 stream (header included) that decodes to
// data without a reference to the byte just before, counting the flag bytes
// exactly. Every length at every distance is tried: slow on large inputs.
std::size_t smallest_lz77_stream(const std::vector<std::uint8_t>& data);

// The length of the shortest run-length stream (header included) for data.
std::size_t smallest_rle_stream(const std::vector<std::uint8_t>& data);

}  // namespace image_tools

#endif
