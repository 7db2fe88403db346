// The console BIOS's LZ77 (0x10), run-length (0x30) and Huffman (0x24,
// 0x28) streams, seen from the tests and written from the format's
// description alone, so that the packer's encoders are checked against code
// that shares nothing with them:
// a decoder that says what is wrong with a stream, and (from tools/) the
// smallest stream length the format allows for an input.
#ifndef ROMWELD_TESTS_SUPPORT_BIOS_STREAM_REFERENCE_H
#define ROMWELD_TESTS_SUPPORT_BIOS_STREAM_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream-optimum/stream_optimum.h"

namespace test_support {

struct decoded_stream {
    std::vector<std::uint8_t> bytes;
    // Empty when the stream is sound and uses every byte it has; else what
    // is wrong first.
    std::string fault;
    // Whether any LZ77 back-reference copies the byte just before it, which
    // the BIOS's VRAM variant cannot decode.
    bool refers_to_previous_byte = false;
};

// Decodes a whole stream (header included) as the BIOS does, checking what
// the BIOS does not: the type byte, references before the start, items past
// the declared size, a body that ends early or has bytes left over, and
// (for LZ77) flag bits set for items that do not exist.
decoded_stream decode_bios_stream(const std::vector<std::uint8_t>& stream);

// The smallest streams the formats allow, by brute force (tools/).
using image_tools::smallest_lz77_stream;
using image_tools::smallest_rle_stream;

}  // namespace test_support

#endif
