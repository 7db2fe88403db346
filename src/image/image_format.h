/* The on-ROM layout of a romweld file system: the header, the directory
 * record, stored names and alignment. This is the one definition of the
 * layout, shared by the packer, the console reader and the inspector, so it
 * is freestanding C99 and C++ (only <stdint.h> and <stddef.h>).
 *
 * Every multi-byte field is little-endian and is read and written byte by
 * byte, so the code is independent of the host's byte order and of the
 * alignment of the bytes it is given. */
#ifndef ROMWELD_IMAGE_FORMAT_H
#define ROMWELD_IMAGE_FORMAT_H

#include <stddef.h>
#include <stdint.h>

/* Address at which the console maps the first byte of the cartridge. */
#define ROMWELD_ROM_BASE 0x08000000u
/* Largest image, in bytes, that the cartridge window can hold (32 MiB). */
#define ROMWELD_ROM_LIMIT 0x02000000u

#define ROMWELD_KIND_FILE 0x00u
#define ROMWELD_KIND_DIRECTORY 0x80u

#define ROMWELD_HEADER_SIZE 32u
#define ROMWELD_DIR_ENTRY_SIZE 16u
/* Names, contents and tables all start on this boundary. */
#define ROMWELD_ALIGNMENT 16u
/* A stored name holds at most 240 bytes, one of which is a terminating zero. */
#define ROMWELD_MAX_NAME_LENGTH 239u
#define ROMWELD_MAX_PADDED_NAME_LENGTH 240u

/* Header fields: "RW", the byte 1, and the header's own length. */
#define ROMWELD_MAGIC_0 0x52u /* 'R' */
#define ROMWELD_MAGIC_1 0x57u /* 'W' */
#define ROMWELD_HEADER_VERSION 1u
/* The version byte of an image with at least one encoded file; readers of
 * version 1 refuse it instead of handing out encoded bytes as contents. */
#define ROMWELD_HEADER_VERSION_ENCODED 2u
#define ROMWELD_HEADER_ROOT_OFFSET 16u

/* Record byte 2, how a file's contents are stored: as they are, or as the
 * console BIOS's own LZ77, run-length or Huffman stream (the stream's type
 * byte; Huffman of 4-bit or of 8-bit symbols). */
#define ROMWELD_ENCODING_RAW 0x00u
#define ROMWELD_ENCODING_LZ77 0x10u
#define ROMWELD_ENCODING_RLE 0x30u
#define ROMWELD_ENCODING_HUFFMAN4 0x24u
#define ROMWELD_ENCODING_HUFFMAN8 0x28u
/* An encoded file's data is the whole stream: this header (the type byte,
 * then the decoded size in 24 bits), then the body. */
#define ROMWELD_STREAM_HEADER_SIZE 4u
#define ROMWELD_MAX_DECODED_SIZE 0xFFFFFFu

/* One file or directory: 16 bytes in the image. */
typedef struct romweld_dir_entry {
    uint8_t kind;        /* ROMWELD_KIND_FILE or ROMWELD_KIND_DIRECTORY */
    uint8_t name_length; /* padded stored name length; 0 for the root */
    uint32_t address;    /* ROM address of the stored name (root: its table) */
    uint32_t size;       /* file: stored length; directory: table length */
    int32_t timestamp;   /* seconds since 1970-01-01 00:00 UTC */
} romweld_dir_entry;

static inline uint16_t romweld_load16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

static inline uint32_t romweld_load32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void romweld_store16(uint8_t* p, uint16_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
}

static inline void romweld_store32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

/* Length of a stored name: the smallest multiple of 16 strictly greater than
 * the name's length, so at least one zero byte always follows the name. */
static inline uint32_t romweld_padded_name_length(uint32_t length) {
    return (length + ROMWELD_ALIGNMENT) & ~(ROMWELD_ALIGNMENT - 1u);
}

/* Zero bytes that follow a block of n bytes to reach the next boundary. */
static inline uint32_t romweld_alignment_gap(uint64_t n) {
    return (uint32_t)((ROMWELD_ALIGNMENT - n % ROMWELD_ALIGNMENT) % ROMWELD_ALIGNMENT);
}

static inline void romweld_encode_dir_entry(uint8_t* out, const romweld_dir_entry* entry) {
    out[0] = entry->kind;
    out[1] = entry->name_length;
    out[2] = 0;
    out[3] = 0;
    romweld_store32(out + 4, entry->address);
    romweld_store32(out + 8, entry->size);
    romweld_store32(out + 12, (uint32_t)entry->timestamp);
}

/* A stored 32-bit word read as two's complement, without relying on the
 * implementation-defined conversion of large values to int32_t. */
static inline int32_t romweld_signed32(uint32_t value) {
    return value <= 0x7FFFFFFFu ? (int32_t)value : -(int32_t)(0xFFFFFFFFu - value) - 1;
}

static inline romweld_dir_entry romweld_decode_dir_entry(const uint8_t* in) {
    romweld_dir_entry entry;
    entry.kind = in[0];
    entry.name_length = in[1];
    entry.address = romweld_load32(in + 4);
    entry.size = romweld_load32(in + 8);
    entry.timestamp = romweld_signed32(romweld_load32(in + 12));
    return entry;
}

/* Writes the complete 32-byte header: magic, constants, reserved zeros and
 * the root directory's record. */
static inline void romweld_encode_header(uint8_t* out, const romweld_dir_entry* root) {
    size_t i;
    for (i = 0; i < ROMWELD_HEADER_SIZE; ++i) out[i] = 0;
    out[0] = ROMWELD_MAGIC_0;
    out[1] = ROMWELD_MAGIC_1;
    out[2] = ROMWELD_HEADER_VERSION;
    romweld_store16(out + 4, (uint16_t)ROMWELD_HEADER_SIZE);
    romweld_encode_dir_entry(out + ROMWELD_HEADER_ROOT_OFFSET, root);
}

/* Whether a header's version byte is one this code reads. */
static inline int romweld_header_version_known(uint8_t version) {
    return version == ROMWELD_HEADER_VERSION || version == ROMWELD_HEADER_VERSION_ENCODED;
}

/* The header rule, in its one place. The 16 bytes before the root record
 * are well formed when they hold the magic, any version byte, a zero, the
 * length 32 and zeros; the header is one of this format when, besides, its
 * version is known. Answers the offset of the first byte a well-formed
 * header cannot hold there (0 or 1: magic; 3 or 6 to 15: a reserved byte
 * that is not zero; 4: the length), or ROMWELD_HEADER_ROOT_OFFSET when there
 * is none. */
static inline uint32_t romweld_header_fault(const uint8_t* in) {
    uint32_t i;
    if (in[0] != ROMWELD_MAGIC_0) return 0;
    if (in[1] != ROMWELD_MAGIC_1) return 1;
    if (in[3] != 0) return 3;
    if (romweld_load16(in + 4) != ROMWELD_HEADER_SIZE) return 4;
    for (i = 6; i < ROMWELD_HEADER_ROOT_OFFSET; ++i)
        if (in[i] != 0) return i;
    return ROMWELD_HEADER_ROOT_OFFSET;
}

/* True when the 16 bytes before the root record are exactly what a complete
 * header of a known version holds. */
static inline int romweld_header_fields_valid(const uint8_t* in) {
    return romweld_header_fault(in) == ROMWELD_HEADER_ROOT_OFFSET && romweld_header_version_known(in[2]);
}

#ifdef __cplusplus
/* The same definitions under the packer's own names. */
namespace romweld {
using dir_entry = romweld_dir_entry;
inline constexpr uint32_t ROM_BASE = ROMWELD_ROM_BASE;
inline constexpr uint32_t ROM_LIMIT = ROMWELD_ROM_LIMIT;
inline constexpr uint8_t KIND_FILE = ROMWELD_KIND_FILE;
inline constexpr uint8_t KIND_DIRECTORY = ROMWELD_KIND_DIRECTORY;
inline constexpr uint32_t HEADER_SIZE = ROMWELD_HEADER_SIZE;
inline constexpr uint32_t DIR_ENTRY_SIZE = ROMWELD_DIR_ENTRY_SIZE;
inline constexpr uint32_t MAX_NAME_LENGTH = ROMWELD_MAX_NAME_LENGTH;
}  // namespace romweld
#endif

#endif /* ROMWELD_IMAGE_FORMAT_H */
