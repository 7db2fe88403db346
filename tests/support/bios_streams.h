// BIOS LZ77, run-length and Huffman streams for the readers' tests: small,
// plain encoders (greedy, or a chain-shaped Huffman tree; not the packer's),
// and images holding encoded files.
#ifndef ROMWELD_TESTS_SUPPORT_BIOS_STREAMS_H
#define ROMWELD_TESTS_SUPPORT_BIOS_STREAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture_tree.h"

namespace test_support {

constexpr std::uint8_t RAW = 0x00, LZ77 = 0x10, RLE = 0x30, HUFF4 = 0x24, HUFF8 = 0x28;

// A whole stream (header and body) that decodes to data. LZ77 references
// never point at the byte just before, as the Vram calls need.
bytes lz77_stream(const bytes& data);
bytes rle_stream(const bytes& data);
// A Huffman stream of 4-bit (HUFF4) or 8-bit (HUFF8) symbols whose tree is a
// chain: the most common symbol takes one bit, the next two, and so on.
bytes huffman_stream(std::uint8_t type, const bytes& data);
// The stream for an encoding, or data itself for RAW.
bytes encode_as(std::uint8_t encoding, const bytes& data);

// A stream header of a type and declared size, followed by body.
bytes stream(std::uint8_t type, std::uint32_t declared, const bytes& body);

// One file of an image: its name in the root, its record's encoding byte and
// the bytes stored for it.
struct stored_file {
    std::string name;
    std::uint8_t encoding;
    bytes stored;
};

// An image of files in the root directory after system (padded), in name
// order, with header version 2 when any file is encoded.
bytes image_with_files(const bytes& system, const std::vector<stored_file>& files);

}  // namespace test_support

#endif
