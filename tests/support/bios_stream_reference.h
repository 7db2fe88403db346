// The console BIOS's LZ77 (0x10), run-length (0x30) and Huffman (0x24,
// 0x28) streams, seen from the tests and written from the format's
// description alone, so that the packer's encoders and the console reader's
// decoder are checked against code that shares nothing with them: a decoder
// that says what is wrong with a stream, and (from tools/) the smallest
// stream length the format allows for an input.
#ifndef ROMWELD_TESTS_SUPPORT_BIOS_STREAM_REFERENCE_H
#define ROMWELD_TESTS_SUPPORT_BIOS_STREAM_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream-optimum/stream_optimum.h"

namespace test_support {

// How strictly a stream is judged.
enum class stream_rules {
    // As the packer must write it: every byte used, and no LZ77 flag bit
    // set for an item past the end.
    exact,
    // As the console reader takes it (romweld_check_stream): up to 3 bytes
    // of padding after the body, flag bits past the end ignored, and a
    // declared size refused before any decoding when the body could not
    // hold it even at the format's best (an LZ77 reference makes 18 bytes
    // of 2, a run 130 of 2, a Huffman code of 1 bit 4 or 8 bits).
    reader,
};

struct decoded_stream {
    // What was decoded: the whole contents, or every item before the first
    // that is wrong (an item is decoded whole or not at all; Huffman: every
    // 32-bit word).
    std::vector<std::uint8_t> bytes;
    // Empty when the stream is sound and uses every byte it has; else what
    // is wrong first.
    std::string fault;
    // Stream bytes used, the header's included: to the end of the last
    // item, or to the start of the item that is wrong (Huffman: to the end
    // of the last 32-bit unit read).
    std::size_t read = 0;
    // LZ77 back-references to the byte just before them, which the BIOS's
    // VRAM variant cannot decode (those decoded before a fault).
    std::size_t previous_byte_references = 0;
};

// Decodes a whole stream (header included) as the BIOS does, checking what
// the BIOS does not: the type byte, references before the start, items past
// the declared size, a body that ends early or has bytes left over, and
// (exact rules) flag bits set for items that do not exist.
decoded_stream decode_bios_stream(const std::vector<std::uint8_t>& stream, stream_rules rules = stream_rules::exact);

// Whether a stream's body could hold its declared size at all, at the most
// each format makes of 2 stream bytes (an LZ77 reference 18, a run 130,
// 1-bit Huffman codes 8 or 16).
bool declared_size_possible(const std::vector<std::uint8_t>& stream);

// The smallest streams the formats allow, by brute force (tools/).
using image_tools::smallest_lz77_stream;
using image_tools::smallest_rle_stream;

}  // namespace test_support

#endif
