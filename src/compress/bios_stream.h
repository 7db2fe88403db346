// The console BIOS's compressed streams as romweld writes them: a 4-byte
// header (the stream's type byte, then the decoded size as 24-bit
// little-endian) followed by the body. The type bytes are also the encoding
// byte of a file's record.
#ifndef ROMWELD_COMPRESS_BIOS_STREAM_H
#define ROMWELD_COMPRESS_BIOS_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_format.h"

namespace romweld {

inline constexpr std::uint8_t LZ77_STREAM_TYPE = ROMWELD_ENCODING_LZ77;
inline constexpr std::uint8_t RLE_STREAM_TYPE = ROMWELD_ENCODING_RLE;
inline constexpr std::uint8_t HUFFMAN4_STREAM_TYPE = ROMWELD_ENCODING_HUFFMAN4;
inline constexpr std::uint8_t HUFFMAN8_STREAM_TYPE = ROMWELD_ENCODING_HUFFMAN8;
inline constexpr std::size_t STREAM_HEADER_SIZE = ROMWELD_STREAM_HEADER_SIZE;
// The header holds the decoded size in 24 bits: 16 MiB and more cannot be a
// stream.
inline constexpr std::size_t MAX_STREAM_DECODED_SIZE = ROMWELD_MAX_DECODED_SIZE;

// LZ77 back-references: 3 to 18 bytes copied from 1 to 4096 bytes back. The
// streams romweld writes never use distance 1, because the BIOS's VRAM
// variant writes 16 bits at a time and has not yet stored the byte before.
inline constexpr std::size_t LZ77_MIN_MATCH = 3;
inline constexpr std::size_t LZ77_MAX_MATCH = 18;
inline constexpr std::size_t LZ77_MIN_DISTANCE = 2;
inline constexpr std::size_t LZ77_MAX_DISTANCE = 4096;
// One flag byte announces up to eight items, most significant bit first.
inline constexpr std::size_t LZ77_ITEMS_PER_FLAG = 8;

// Run-length blocks: a flag byte with bit 7 set repeats the next byte
// (flag & 0x7F) + 3 times; with bit 7 clear, (flag & 0x7F) + 1 literal bytes
// follow.
inline constexpr std::size_t RLE_MIN_RUN = 3;
inline constexpr std::size_t RLE_MAX_RUN = 130;
inline constexpr std::size_t RLE_MAX_LITERALS = 128;

// Huffman streams: the tree table (its size byte first), then the code words
// in 32-bit little-endian units, each read from its most significant bit.
// The BIOS writes whole 32-bit words, so a stream codes its symbols up to the
// decoded size rounded up to 4 bytes; 4-bit symbols come low nibble first.
inline constexpr std::size_t HUFFMAN_UNIT = 4;

inline bool fits_stream(std::size_t decoded_size) { return decoded_size <= MAX_STREAM_DECODED_SIZE; }

// Appends the 4-byte header; decoded_size must fit in 24 bits.
inline void append_stream_header(std::vector<std::uint8_t>& out, std::uint8_t type, std::size_t decoded_size) {
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(decoded_size));
    out.push_back(static_cast<std::uint8_t>(decoded_size >> 8));
    out.push_back(static_cast<std::uint8_t>(decoded_size >> 16));
}

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_BIOS_STREAM_H
