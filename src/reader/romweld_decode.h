/* romweld_decode.h: the contents of encoded files. Included by romweld_fs.h;
 * the same rules hold: freestanding C99 and C++, no allocation, no library
 * call.
 *
 * A file may be stored raw or as the console BIOS's own LZ77 (0x10),
 * run-length (0x30) or Huffman (0x24 for 4-bit symbols, 0x28 for 8-bit)
 * stream: a 4-byte header (the type byte, then the decoded size in 24 bits,
 * little-endian) and the body. The mount has already checked
 * that an encoded entry's data starts with a header of its record's type;
 * the body is only checked when it is decoded.
 *
 *     romweld_entry tiles;
 *     static uint8_t buffer[8192];
 *     if (romweld_lookup(&fs, "gfx/tiles.bin", &tiles) == ROMWELD_OK &&
 *         romweld_decode(&fs, &tiles, buffer, sizeof buffer) == ROMWELD_OK)
 *         use(buffer, romweld_decoded_size(&tiles));
 *
 * romweld_decode() works on any host, in portable C. Compiled by GCC for
 * the console it runs ARM decoders (below) that store only halfwords and
 * words, so that it writes the right bytes into every memory: EWRAM, IWRAM,
 * video memory, palette RAM and object memory, at any address. They run
 * from IWRAM (2,808 bytes, once per program) unless ROMWELD_DECODE_IN_ROM
 * is defined. Cycles per decoded byte (mGBA, WAITCNT 0x4317, the corpus of
 * bench/compress.sh packed with romweld -z; bench/console.sh):
 *
 *     assets          LZ77 into EWRAM / VRAM   run-length into EWRAM / VRAM
 *     4bpp tiles          11.1 / 9.1               5.8 / 4.8
 *     text                11.4 / 9.2               3.7 / 2.7
 *     16-bit maps          7.4 / 5.3               3.1 / 2.1
 *     fonts                8.6 / 6.5               6.1 / 5.1
 *     8-bit PCM           10.0 / 8.4               4.2 / 3.2
 *     random bytes         8.2 / 7.2               3.8 / 2.8
 *     all                 10.0 / 8.2               4.4 / 3.4
 *
 *     assets          Huffman 4-bit into EWRAM / VRAM   8-bit into EWRAM / VRAM
 *     4bpp tiles          45.8 / 44.8                      35.2 / 34.2
 *     few-colour art      46.6 / 45.6                      31.9 / 30.9
 *     text                50.0 / 49.0                      33.8 / 32.8
 *     16-bit maps         41.2 / 40.2                      25.7 / 24.7
 *     fonts               39.3 / 38.3                      25.2 / 24.2
 *     8-bit PCM           49.5 / 48.5                      42.6 / 41.6
 *     random bytes        54.6 / 53.6                      55.6 / 54.6
 *     all                 48.4 / 47.4                      39.0 / 38.0
 *
 * The Huffman decoder takes up to 2,312 bytes of stack besides (4 for each
 * byte of the stream's tree table, and 264), and decodes a stream whose data
 * does not start on a 4-byte boundary (never one of romweld's) in the
 * portable C. romweld_check_stream() runs the portable C in every case.
 *
 * The BIOS decodes the same streams (romweld_bios_decode_wram() and
 * romweld_bios_decode_vram(), at the end of this file) with no IWRAM and
 * less code in the cartridge, but without checking the stream: use them
 * when IWRAM is short and the streams are romweld's own.
 */
#ifndef ROMWELD_DECODE_H
#define ROMWELD_DECODE_H

#include "romweld_fs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How an entry's contents are stored: ROMWELD_ENCODING_RAW, _LZ77, _RLE,
 * _HUFFMAN4 or _HUFFMAN8 (image_format.h). Directories are always raw. */
static inline uint32_t romweld_encoding(const romweld_entry* entry) { return entry->encoding; }

/* The length of an entry's contents once decoded: its size for a raw entry,
 * the stream header's size for an encoded one (0 when the entry is too short
 * to hold a header, which the mount never hands out). */
static inline uint32_t romweld_decoded_size(const romweld_entry* entry) {
    if (entry->encoding == ROMWELD_ENCODING_RAW) return entry->size;
    if (entry->size < ROMWELD_STREAM_HEADER_SIZE) return 0;
    return (uint32_t)entry->data[1] | ((uint32_t)entry->data[2] << 8) | ((uint32_t)entry->data[3] << 16);
}

/* What romweld_check_stream() found in a stream. */
typedef struct romweld_stream_report {
    uint32_t read;            /* stream bytes used, the header's included */
    uint32_t written;         /* bytes decoded before the end or the fault */
    uint32_t near_references; /* LZ77 references to the byte just before,
                                 which the Vram calls cannot decode */
    const char* problem;      /* 0, or what is wrong, in a few words */
} romweld_stream_report;

/* ------------------------------------------------------------------------
 * Internal helpers (names starting with romweld_impl_ may change).
 * ------------------------------------------------------------------------ */

/* Keeps a copy loop a loop: compilers turn byte loops into memcpy or memset
 * calls, which a freestanding program may not have. */
#if defined(__GNUC__)
#define ROMWELD_IMPL_OPAQUE(pointer) __asm__("" : "+r"(pointer))
#else
#define ROMWELD_IMPL_OPAQUE(pointer) ((void)0)
#endif

/* Copies forward one byte at a time, in order, so that an LZ77 reference
 * that overlaps the bytes it writes repeats them as the format means. Four
 * bytes a turn: on the console a taken branch refetches from the cartridge,
 * which costs more than a byte's copy. */
static inline void romweld_impl_copy_forward(uint8_t* to, const uint8_t* from, uint32_t n) {
    for (; n >= 4; n -= 4, to += 4, from += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = from[3];
        ROMWELD_IMPL_OPAQUE(to);
    }
    while (n-- != 0) {
        *to++ = *from++;
        ROMWELD_IMPL_OPAQUE(to);
    }
}

static inline void romweld_impl_fill(uint8_t* to, uint8_t value, uint32_t n) {
    for (; n >= 4; n -= 4, to += 4) {
        to[0] = value;
        to[1] = value;
        to[2] = value;
        to[3] = value;
        ROMWELD_IMPL_OPAQUE(to);
    }
    while (n-- != 0) {
        *to++ = value;
        ROMWELD_IMPL_OPAQUE(to);
    }
}

/* The most a body of n bytes can decode to: an LZ77 reference turns 2 bytes
 * into at most 18, a run 2 bytes into at most 130, a Huffman code word of a
 * bit into at most 4 or 8 bits. A declared size above it cannot be true,
 * whatever the body holds. */
static inline int romweld_impl_size_possible(uint32_t encoding, uint32_t body, uint32_t size) {
    uint32_t most = encoding == ROMWELD_ENCODING_LZ77        ? 9u
                    : encoding == ROMWELD_ENCODING_RLE       ? 65u
                    : encoding == ROMWELD_ENCODING_HUFFMAN4 ? 4u
                                                             : 8u;
    if (body >= 0x01000000u) return 1;
    return size <= body * most;
}

/* A stream may end with up to 3 bytes that pad it to a multiple of 4. */
#define ROMWELD_IMPL_STREAM_SLACK 3u
#define ROMWELD_IMPL_TRUNCATED "stream ends before the declared size"

/* Where a decoder stopped: at body byte at with done bytes decoded, because
 * of problem or, when it is 0, at the declared size. A body that goes on
 * beyond its padding there held more than its header declares. */
static inline romweld_status romweld_impl_stop(romweld_stream_report* report, uint32_t at, uint32_t done, uint32_t n,
                                               const char* problem) {
    if (problem == 0 && n - at > ROMWELD_IMPL_STREAM_SLACK) problem = "bytes after the declared size";
    report->read = at;
    report->written = done;
    report->problem = problem;
    return problem == 0 ? ROMWELD_OK : ROMWELD_BAD_STREAM;
}

/* Follows an LZ77 body of n bytes until size bytes are decoded, writing them
 * to out unless out is 0. Never reads outside in[0, n) nor writes outside
 * out[0, size). */
static inline romweld_status romweld_impl_lz77(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t size,
                                               romweld_stream_report* report) {
    uint32_t at = 0, done = 0, flags = 0, blocks = 0;
    while (done < size) {
        if (blocks == 0) {
            if (at == n) return romweld_impl_stop(report, at, done, n, ROMWELD_IMPL_TRUNCATED);
            flags = in[at++];
            blocks = 8;
            /* Eight bytes as they are, the common case of data that does
             * not repeat: copied in one go. */
            if (flags == 0 && n - at >= 8 && size - done >= 8) {
                if (out != 0) romweld_impl_copy_forward(out + done, in + at, 8);
                at += 8;
                done += 8;
                blocks = 0;
                continue;
            }
        }
        --blocks;
        if (flags & 0x80u) {
            uint32_t length, distance;
            if (n - at < 2) return romweld_impl_stop(report, at, done, n, ROMWELD_IMPL_TRUNCATED);
            length = (uint32_t)(in[at] >> 4) + 3u;
            distance = ((((uint32_t)in[at] & 0x0Fu) << 8) | in[at + 1]) + 1u;
            if (distance > done) return romweld_impl_stop(report, at, done, n, "reference before the start");
            if (length > size - done) return romweld_impl_stop(report, at, done, n, "reference past the declared size");
            at += 2;
            if (out != 0)
                romweld_impl_copy_forward(out + done, out + done - distance, length);
            else if (distance == 1)
                ++report->near_references;
            done += length;
        } else {
            if (at == n) return romweld_impl_stop(report, at, done, n, ROMWELD_IMPL_TRUNCATED);
            if (out != 0) out[done] = in[at];
            ++at;
            ++done;
        }
        flags <<= 1;
    }
    return romweld_impl_stop(report, at, done, n, 0);
}

/* The same for a run-length body: a flag byte with bit 7 set is a run of
 * (flag & 0x7F) + 3 copies of the next byte, otherwise flag + 1 bytes as
 * they are. */
static inline romweld_status romweld_impl_rle(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t size,
                                              romweld_stream_report* report) {
    uint32_t at = 0, done = 0;
    while (done < size) {
        uint32_t flag, length;
        if (at == n) return romweld_impl_stop(report, at, done, n, ROMWELD_IMPL_TRUNCATED);
        flag = in[at];
        length = (flag & 0x80u) ? (flag & 0x7Fu) + 3u : flag + 1u;
        if (length > size - done) return romweld_impl_stop(report, at, done, n, "run past the declared size");
        if (n - at - 1 < ((flag & 0x80u) ? 1u : length))
            return romweld_impl_stop(report, at, done, n, ROMWELD_IMPL_TRUNCATED);
        ++at;
        if (flag & 0x80u) {
            if (out != 0) romweld_impl_fill(out + done, in[at], length);
            ++at;
        } else {
            if (out != 0) romweld_impl_copy_forward(out + done, in + at, length);
            at += length;
        }
        done += length;
    }
    return romweld_impl_stop(report, at, done, n, 0);
}

static inline int romweld_impl_huffman_type(uint32_t encoding) {
    return encoding == ROMWELD_ENCODING_HUFFMAN4 || encoding == ROMWELD_ENCODING_HUFFMAN8;
}

/* Stores the n (1 to 4) bytes of word, lowest first, at to. On the console
 * in words and halfwords, as video memory, palette RAM and OAM need (they
 * take no byte stores); a byte alone in its halfword (at an odd start or
 * end) is stored as a byte into EWRAM and IWRAM (below 0x04000000) and
 * merged into its halfword elsewhere, the other byte rewritten as it is.
 * Elsewhere byte by byte. */
#if (defined(__arm__) || defined(__thumb__)) && defined(__GNUC__)
typedef uint16_t __attribute__((__may_alias__)) romweld_impl_halfword;
static inline void romweld_impl_store_byte(uint8_t* to, uint32_t value) {
    volatile romweld_impl_halfword* pair = (volatile romweld_impl_halfword*)((uintptr_t)to & ~(uintptr_t)1);
    if ((uintptr_t)to < 0x04000000u)
        *(volatile uint8_t*)to = (uint8_t)value;
    else if (((uintptr_t)to & 1u) != 0)
        *pair = (uint16_t)((*pair & 0x00FFu) | (value << 8));
    else
        *pair = (uint16_t)((*pair & 0xFF00u) | value);
}
static inline void romweld_impl_store(uint8_t* to, uint32_t word, uint32_t n) {
    if (n == 4 && ((uintptr_t)to & 3u) == 0) {
        *(volatile romweld_impl_word*)(void*)to = word;
        return;
    }
    if (((uintptr_t)to & 1u) != 0) {
        romweld_impl_store_byte(to++, word & 0xFFu);
        word >>= 8;
        --n;
    }
    for (; n >= 2; n -= 2, to += 2, word >>= 16) *(volatile romweld_impl_halfword*)(void*)to = (uint16_t)word;
    if (n != 0) romweld_impl_store_byte(to, word & 0xFFu);
}
#else
static inline void romweld_impl_store(uint8_t* to, uint32_t word, uint32_t n) {
    for (; n != 0; --n, word >>= 8) *to++ = (uint8_t)word;
}
#endif


/* The largest Huffman table: the tree-size byte 255 gives 512 bytes. */
#define ROMWELD_IMPL_HUFFMAN_TABLE 512u

/* Checks every node the root reaches in a Huffman table of `table` bytes:
 * an inner node's children lie inside the table, a symbol fits its width.
 * Children always follow their parent, so one pass in address order finds
 * them all; reached marks which bytes are inner nodes (bit 0) or symbols
 * (bit 1). Returns what is wrong, or 0. */
static inline const char* romweld_impl_huffman_tree_fault(const uint8_t* tree, uint32_t table, uint32_t symbol_bits) {
    uint8_t reached[ROMWELD_IMPL_HUFFMAN_TABLE];
    uint32_t at;
    for (at = 0; at < table; ++at) reached[at] = 0;
    reached[1] = 1;
    for (at = 1; at < table; ++at) {
        if ((reached[at] & 1u) != 0) {
            uint32_t child = (at & ~1u) + 2u * (tree[at] & 0x3Fu) + 2u;
            if (child >= table) return "tree node outside the table";
            reached[child] |= (tree[at] & 0x80u) ? 2u : 1u;
            reached[child + 1] |= (tree[at] & 0x40u) ? 2u : 1u;
        }
        if ((reached[at] & 2u) != 0 && (uint32_t)tree[at] >> symbol_bits != 0) return "symbol wider than 4 bits";
    }
    return 0;
}

/* Decodes the bit stream of a Huffman body of n bytes whose tree (its
 * first `table` bytes) is checked: from body byte `table` on, until size bytes
 * are decoded, writing them to out unless out is 0. As the BIOS does,
 * symbols are decoded a 32-bit word at a time: the bit stream must hold the
 * symbols of size rounded up to 4 bytes, and those past size are read but
 * not written. */
static inline romweld_status romweld_impl_huffman_walk(const uint8_t* in, uint32_t n, uint32_t table, uint8_t* out,
                                                       uint32_t size, uint32_t symbol_bits,
                                                       romweld_stream_report* report) {
    uint32_t at = table, done = 0, bits = 0, left = 0;
    /* The bit stream in word loads where it lies on a word boundary. */
    uint32_t aligned = ROMWELD_IMPL_WORDS && ((uintptr_t)(in + table) & 3u) == 0;
    while (done < size) {
        uint32_t word = 0, shift, part;
        for (shift = 0; shift < 32; shift += symbol_bits) {
            uint32_t node = 1, next;
            for (;;) {
                uint32_t bit;
                if (left == 0) {
                    if (n - at < 4) return romweld_impl_stop(report, at, done, n, ROMWELD_IMPL_TRUNCATED);
                    bits = aligned ? romweld_impl_word_at(in + at) : romweld_load32(in + at);
                    at += 4;
                    left = 32;
                }
                bit = bits >> 31;
                bits <<= 1;
                --left;
                next = (node & ~1u) + 2u * (in[node] & 0x3Fu) + 2u + bit;
                if (((uint32_t)in[node] << bit) & 0x80u) break;
                node = next;
            }
            word |= (uint32_t)in[next] << shift;
        }
        part = size - done < 4u ? size - done : 4u;
        if (out != 0) romweld_impl_store(out + done, word, part);
        done += part;
    }
    return romweld_impl_stop(report, at, done, n, 0);
}

/* What is wrong with a Huffman body's table of n bytes (the tree-size byte
 * first), or 0: it must fit the body, end on a 4-byte boundary, and hold a
 * sound tree. The checks romweld_impl_huffman() makes before its walk, for
 * the ARM decoder (written out there again: GCC for Thumb keeps that walk's
 * registers better so). */
static inline const char* romweld_impl_huffman_table_fault(const uint8_t* in, uint32_t n, uint32_t symbol_bits) {
    uint32_t table;
    if (n < 2 || (table = 2u * in[0] + 2u) > n) return "tree table past the end of the stream";
    if ((table & 3u) != 0) return "bit stream not on a 4-byte boundary";
    return romweld_impl_huffman_tree_fault(in, table, symbol_bits);
}

/* Follows a Huffman body of n bytes (the tree-size byte first) until size
 * bytes are decoded, writing them to out unless out is 0. The tree is
 * checked whole first (the bit stream starts on a 4-byte boundary, every
 * node the root reaches lies inside the table, 4-bit symbols fit 4 bits),
 * so that the walk needs no check. Never reads outside in[0, n) nor writes
 * outside out[0, size) (but for the neighbour of a lone byte in video
 * memory, rewritten as it is). */
static inline romweld_status romweld_impl_huffman(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t size,
                                                  uint32_t symbol_bits, romweld_stream_report* report) {
    uint32_t table;
    const char* fault;
    if (n < 2 || (table = 2u * in[0] + 2u) > n)
        return romweld_impl_stop(report, 0, 0, n, "tree table past the end of the stream");
    if ((table & 3u) != 0) return romweld_impl_stop(report, 0, 0, n, "bit stream not on a 4-byte boundary");
    if ((fault = romweld_impl_huffman_tree_fault(in, table, symbol_bits)) != 0)
        return romweld_impl_stop(report, 0, 0, n, fault);
    return romweld_impl_huffman_walk(in, n, table, out, size, symbol_bits, report);
}

/* Whether the entry's bytes lie in the mounted region: a hand-made entry
 * that points elsewhere is refused rather than read. */
static inline int romweld_impl_entry_in_region(const romweld_fs* fs, const romweld_entry* entry) {
    uintptr_t at = (uintptr_t)entry->data, first = (uintptr_t)fs->region;
    return at >= first && at - first <= fs->region_size && entry->size <= fs->region_size - (at - first);
}

/* The checks every way of decoding makes before touching the body: the
 * entry lies in the region, its record and stream header agree, and the
 * declared size is possible for the stream's length. */
static inline romweld_status romweld_impl_stream_header(const romweld_fs* fs, const romweld_entry* entry,
                                                        romweld_stream_report* report) {
    uint32_t encoding = entry->encoding;
    report->read = 0;
    report->written = 0;
    report->near_references = 0;
    report->problem = 0;
    if (!romweld_impl_entry_in_region(fs, entry)) return ROMWELD_OUT_OF_BOUNDS;
    if (encoding == ROMWELD_ENCODING_RAW) return ROMWELD_OK;
    if (!romweld_impl_encoding_sound(entry->record.kind, encoding, entry->data, entry->size)) {
        report->problem = "stream header disagrees with the record";
        return ROMWELD_BAD_ENCODING;
    }
    report->read = ROMWELD_STREAM_HEADER_SIZE;
    if (!romweld_impl_size_possible(encoding, entry->size - ROMWELD_STREAM_HEADER_SIZE, romweld_decoded_size(entry))) {
        report->problem = "declared size impossible for the stream's length";
        return ROMWELD_BAD_STREAM;
    }
    return ROMWELD_OK;
}

static inline romweld_status romweld_impl_run_stream(const romweld_entry* entry, uint8_t* out,
                                                     romweld_stream_report* report) {
    const uint8_t* body = entry->data + ROMWELD_STREAM_HEADER_SIZE;
    uint32_t n = entry->size - ROMWELD_STREAM_HEADER_SIZE, size = romweld_decoded_size(entry);
    romweld_status status;
    if (entry->encoding == ROMWELD_ENCODING_LZ77)
        status = romweld_impl_lz77(body, n, out, size, report);
    else if (entry->encoding == ROMWELD_ENCODING_RLE)
        status = romweld_impl_rle(body, n, out, size, report);
    else
        status = romweld_impl_huffman(body, n, out, size, entry->encoding & 0x0Fu, report);
    report->read += ROMWELD_STREAM_HEADER_SIZE;
    return status;
}

/* ------------------------------------------------------------------------
 * The console's decoders: ARM code, by default in IWRAM.
 *
 * With GCC for the console, romweld_decode() hands the body to one of the
 * decoders below instead of the portable loops above. They give the same
 * verdict and bytes, but store only halfwords and words, which every
 * memory of the console takes (video, palette and object memory ignore
 * byte stores or write the byte twice). They live in the section
 * .iwram.romweld_decode, which the usual cartridge layouts copy to IWRAM at
 * start-up (examples/console/gba.ld does). A program whose layout has no
 * .iwram sections defines ROMWELD_DECODE_IN_ROM before including this
 * header (the same in every file): the decoders then stay in ROM, as
 * correct and slower. The section is a COMDAT group: however many source
 * files call romweld_decode(), the program holds one copy; a file that never
 * calls it emits none.
 * ------------------------------------------------------------------------ */
#if defined(__arm__) && defined(__GNUC__) && !defined(__clang__)
#define ROMWELD_IMPL_ARM_DECODERS 1

#ifdef ROMWELD_DECODE_IN_ROM
#define ROMWELD_IMPL_DECODER_SECTION ".text.romweld_decode"
#else
#define ROMWELD_IMPL_DECODER_SECTION ".iwram.romweld_decode"
#endif

/* The decoders' text, an instruction a line. */
/* clang-format off */
#define ROMWELD_IMPL_ARM_DECODERS_TEXT \
    /* The decoders, ARM code. Each takes r0 the body, r1 its length, r2 the \
     * destination, r3 the decoded size, and returns r0: 0 for a sound stream, \
     * 1 for a corrupt one. Registers while decoding: \
     * r0 stream cursor    r1 stream end     r2 output cursor   r3 output end \
     * r4 LZ77 flags       r5 pending byte   r6 output start    r9 count \
     * r11 where a shared piece goes on      r7, r8, r10, r12, lr scratch \
     * Only halfwords and words are stored (video, palette and object memory \
     * take no bytes): while the output cursor is odd, the byte before it is \
     * held in r5 and stored with the next one. */ \
    ".ifndef romweld_impl_arm_decoders_emitted\n" \
    ".set romweld_impl_arm_decoders_emitted, 1\n" \
    ".pushsection " ROMWELD_IMPL_DECODER_SECTION ",\"axG\",%progbits,romweld_impl_arm_decoders,comdat\n" \
    ".arm\n" \
    ".syntax unified\n" \
    ".align 2\n" \
    /* One LZ77 literal. */ \
    ".macro romweld_lz_literal\n" \
    "    ldrb    r7, [r0], #1\n" \
    "    tst     r2, #1\n" \
    "    orrne   r7, r5, r7, lsl #8\n" \
    "    strhne  r7, [r2, #-1]\n" \
    "    moveq   r5, r7\n" \
    "    add     r2, r2, #1\n" \
    ".endm\n" \
    /* A reference's two bytes: r9 its length - 3, r8 its distance - 1, r10 \
     * where it copies from; one before the output's start is corrupt. A \
     * distance of 1 (never written by romweld) goes to the near path. */ \
    ".macro romweld_lz_reference checked\n" \
    "    ldrb    r7, [r0], #1\n" \
    "    ldrb    r8, [r0], #1\n" \
    "    mov     r9, r7, lsr #4\n" \
    "    and     r7, r7, #15\n" \
    "    orrs    r8, r8, r7, lsl #8\n" \
    "    sub     r10, r2, r8\n" \
    "    sub     r10, r10, #1\n" \
    "    beq     .Lromweld_lz_near\\checked\n" \
    "    cmp     r10, r6\n" \
    "    blo     .Lromweld_bad\n" \
    ".endm\n" \
    ".macro romweld_lz_next checked\n" \
    ".if \\checked\n" \
    "    b       .Lromweld_lz_tail_token\n" \
    ".else\n" \
    "    adds    r4, r4, r4\n" \
    "    bcs     .Lromweld_lz_reference\n" \
    "    b       .Lromweld_lz_literal\n" \
    ".endif\n" \
    ".endm\n" \
    /* Copies r9 + 3 bytes (3 to 18) from r10, distance r8 + 1 (at least 2), then goes on with \
     * the next token: at once in a group that needs no checks (a taken branch \
     * costs three cycles), at the checked token otherwise. */ \
    ".macro romweld_lz_copy checked\n" \
    "    tst     r2, #1\n" \
    "    beq     1f\n" \
    "    ldrb    r7, [r10], #1\n" /* the first byte completes the pending one */ \
    "    orr     r7, r5, r7, lsl #8\n" \
    "    strh    r7, [r2, #-1]\n" \
    "    add     r2, r2, #1\n" \
    "    sub     r9, r9, #1\n" \
    "1:  tst     r8, #1\n" \
    "    bne     .Lromweld_lz_copy_even\\checked\n" \
    /* An odd distance: each halfword is the high byte of one source halfword \
     * and the low byte of the next. Unrolled; entered at the right step. */ \
    "    ldrb    r12, [r10], #1\n" \
    "    rsb     r7, r9, #16\n" /* 9 - halfwords to copy, times 2 */ \
    "    bic     r7, r7, #1\n" \
    "    add     pc, pc, r7, lsl #3\n" \
    "    nop\n" \
    ".rept 9\n" \
    "    ldrh    r7, [r10], #2\n" \
    "    orr     r12, r12, r7, lsl #8\n" \
    "    strh    r12, [r2], #2\n" \
    "    mov     r12, r7, lsr #8\n" \
    ".endr\n" \
    "    tst     r9, #1\n" \
    "    moveq   r5, r12\n" \
    "    addeq   r2, r2, #1\n" \
    "    romweld_lz_next \\checked\n" \
    /* An even distance: halfword by halfword. */ \
    ".Lromweld_lz_copy_even\\checked:\n" \
    "    rsb     r7, r9, #16\n" \
    "    bic     r7, r7, #1\n" \
    "    add     pc, pc, r7, lsl #2\n" \
    "    nop\n" \
    ".rept 9\n" \
    "    ldrh    r7, [r10], #2\n" \
    "    strh    r7, [r2], #2\n" \
    ".endr\n" \
    "    tst     r9, #1\n" \
    "    ldrbeq  r5, [r10]\n" \
    "    addeq   r2, r2, #1\n" \
    "    romweld_lz_next \\checked\n" \
    ".endm\n" \
    ".weak romweld_impl_lz77_arm\n" \
    ".hidden romweld_impl_lz77_arm\n" \
    ".type romweld_impl_lz77_arm, %function\n" \
    "romweld_impl_lz77_arm:\n" \
    "    push    {r4-r11, lr}\n" \
    "    add     r1, r0, r1\n" \
    "    add     r3, r2, r3\n" \
    "    mov     r6, r2\n" \
    "    tst     r2, #1\n" /* an odd start: the byte before stays */ \
    "    ldrbne  r5, [r2, #-1]\n" \
    /* A group of eight tokens. While it cannot run past the declared size \
     * (eight references of 18 bytes) nor past the stream (a flag byte and \
     * sixteen), its tokens are followed without checks but the reference's \
     * start. */ \
    ".Lromweld_lz_group:\n" \
    "    sub     r7, r3, r2\n" \
    "    cmp     r7, #144\n" \
    "    subhs   r7, r1, r0\n" \
    "    cmphs   r7, #17\n" \
    "    blo     .Lromweld_lz_tail_group\n" \
    "    ldrb    r4, [r0], #1\n" \
    "    movs    r4, r4, lsl #24\n" \
    "    beq     .Lromweld_lz_literals\n" \
    "    orr     r4, r4, #0x00800000\n" /* a marker bit: the group ends when it leaves */ \
    ".Lromweld_lz_token:\n" \
    "    adds    r4, r4, r4\n" \
    "    bcs     .Lromweld_lz_reference\n" \
    ".Lromweld_lz_literal:\n" \
    "    romweld_lz_literal\n" \
    "    adds    r4, r4, r4\n" \
    "    bcs     .Lromweld_lz_reference\n" \
    "    romweld_lz_literal\n" \
    "    b       .Lromweld_lz_token\n" \
    ".Lromweld_lz_reference:\n" \
    "    beq     .Lromweld_lz_group\n" \
    "    romweld_lz_reference 0\n" \
    "    romweld_lz_copy 0\n" \
    /* Eight literals (flag byte 0): the three stream words that hold them, \
     * shifted into two (a shift by 32 gives 0), are stored as words and \
     * halfwords as the output's alignment allows. */ \
    ".Lromweld_lz_literals:\n" \
    "    and     r12, r0, #3\n" \
    "    bic     r10, r0, #3\n" \
    "    ldmia   r10, {r7, r8, r10}\n" \
    "    add     r0, r0, #8\n" \
    "    mov     r12, r12, lsl #3\n" \
    "    rsb     lr, r12, #32\n" \
    "    mov     r7, r7, lsr r12\n" \
    "    orr     r7, r7, r8, lsl lr\n" \
    "    mov     r8, r8, lsr r12\n" \
    "    orr     r8, r8, r10, lsl lr\n" \
    "    and     r12, r2, #3\n" \
    "    add     pc, pc, r12, lsl #2\n" \
    "    nop\n" \
    "    b       1f\n" \
    "    b       2f\n" \
    "    b       3f\n" \
    "    b       4f\n" \
    "1:  stmia   r2!, {r7, r8}\n" \
    "    b       .Lromweld_lz_group\n" \
    "2:  orr     r5, r5, r7, lsl #8\n" /* the pending byte and five bytes, two words */ \
    "    mov     r7, r7, lsr #24\n" \
    "    orr     r7, r7, r8, lsl #8\n" \
    "    sub     r12, r2, #1\n" \
    "    stmia   r12, {r5, r7}\n" \
    "    mov     r5, r8, lsr #24\n" \
    "    add     r2, r2, #8\n" \
    "    b       .Lromweld_lz_group\n" \
    "3:  strh    r7, [r2], #2\n" \
    "    mov     r7, r7, lsr #16\n" \
    "    orr     r7, r7, r8, lsl #16\n" \
    "    str     r7, [r2], #4\n" \
    "    mov     r8, r8, lsr #16\n" \
    "    strh    r8, [r2], #2\n" \
    "    b       .Lromweld_lz_group\n" \
    "4:  orr     r5, r5, r7, lsl #8\n" /* the pending byte and one, a word, a halfword */ \
    "    strh    r5, [r2, #-1]\n" \
    "    mov     r7, r7, lsr #8\n" \
    "    orr     r7, r7, r8, lsl #24\n" \
    "    str     r7, [r2, #1]\n" \
    "    mov     r12, r8, lsr #8\n" \
    "    strh    r12, [r2, #5]\n" \
    "    mov     r5, r8, lsr #24\n" \
    "    add     r2, r2, #8\n" \
    "    b       .Lromweld_lz_group\n" \
    /* Near the end of the output or of the stream: every token checked. */ \
    ".Lromweld_lz_tail_group:\n" \
    "    cmp     r2, r3\n" \
    "    bhs     .Lromweld_end\n" \
    "    cmp     r0, r1\n" \
    "    bhs     .Lromweld_bad\n" \
    "    ldrb    r4, [r0], #1\n" \
    "    mov     r4, r4, lsl #24\n" \
    "    orr     r4, r4, #0x00800000\n" \
    ".Lromweld_lz_tail_token:\n" \
    "    cmp     r2, r3\n" \
    "    bhs     .Lromweld_end\n" \
    "    adds    r4, r4, r4\n" \
    "    bcs     .Lromweld_lz_tail_reference\n" \
    "    cmp     r0, r1\n" \
    "    bhs     .Lromweld_bad\n" \
    "    romweld_lz_literal\n" \
    "    b       .Lromweld_lz_tail_token\n" \
    ".Lromweld_lz_tail_reference:\n" \
    "    beq     .Lromweld_lz_group\n" \
    "    sub     r7, r1, r0\n" \
    "    cmp     r7, #2\n" \
    "    blo     .Lromweld_bad\n" \
    "    romweld_lz_reference 1\n" \
    "    sub     r7, r3, r2\n" \
    "    sub     r7, r7, #3\n" \
    "    cmp     r9, r7\n" \
    "    bgt     .Lromweld_bad\n" \
    "    romweld_lz_copy 1\n" \
    /* A reference to the byte just before: that byte repeats, checked as any \
     * reference is. */ \
    ".Lromweld_lz_near0:\n" \
    "    cmp     r10, r6\n" \
    "    blo     .Lromweld_bad\n" \
    "    add     r9, r9, #3\n" \
    "    adrl    r11, .Lromweld_lz_token\n" \
    "    b       .Lromweld_lz_repeat\n" \
    ".Lromweld_lz_near1:\n" \
    "    cmp     r10, r6\n" \
    "    blo     .Lromweld_bad\n" \
    "    add     r9, r9, #3\n" \
    "    sub     r7, r3, r2\n" \
    "    cmp     r9, r7\n" \
    "    bhi     .Lromweld_bad\n" \
    "    adrl    r11, .Lromweld_lz_tail_token\n" \
    ".Lromweld_lz_repeat:\n" \
    "    tst     r2, #1\n" \
    "    ldrbeq  r5, [r2, #-1]\n" \
    "    mov     r7, r5\n" \
    "    b       .Lromweld_fill\n" \
    ".size romweld_impl_lz77_arm, . - romweld_impl_lz77_arm\n" \
    ".weak romweld_impl_rle_arm\n" \
    ".hidden romweld_impl_rle_arm\n" \
    ".type romweld_impl_rle_arm, %function\n" \
    "romweld_impl_rle_arm:\n" \
    "    push    {r4-r11, lr}\n" \
    "    add     r1, r0, r1\n" \
    "    add     r3, r2, r3\n" \
    "    tst     r2, #1\n" /* an odd start: the byte before stays */ \
    "    ldrbne  r5, [r2, #-1]\n" \
    "    adr     r11, .Lromweld_rle_token\n" \
    ".Lromweld_rle_token:\n" \
    "    cmp     r2, r3\n" \
    "    bhs     .Lromweld_end\n" \
    "    cmp     r0, r1\n" \
    "    bhs     .Lromweld_bad\n" \
    "    ldrb    r7, [r0], #1\n" \
    "    sub     r12, r3, r2\n" \
    "    tst     r7, #0x80\n" \
    "    bne     .Lromweld_rle_run\n" \
    "    add     r9, r7, #1\n" \
    "    cmp     r9, r12\n" \
    "    bhi     .Lromweld_bad\n" \
    "    sub     r12, r1, r0\n" \
    "    cmp     r9, r12\n" \
    "    bhi     .Lromweld_bad\n" \
    "    b       .Lromweld_copy\n" \
    ".Lromweld_rle_run:\n" \
    "    and     r9, r7, #0x7F\n" \
    "    add     r9, r9, #3\n" \
    "    cmp     r9, r12\n" \
    "    bhi     .Lromweld_bad\n" \
    "    cmp     r0, r1\n" \
    "    bhs     .Lromweld_bad\n" \
    "    ldrb    r7, [r0], #1\n" \
    "    b       .Lromweld_fill\n" \
    ".size romweld_impl_rle_arm, . - romweld_impl_rle_arm\n" \
    ".weak romweld_impl_copy_arm\n" \
    ".hidden romweld_impl_copy_arm\n" \
    ".type romweld_impl_copy_arm, %function\n" \
    "romweld_impl_copy_arm:\n" \
    "    push    {r4-r11, lr}\n" \
    "    add     r1, r0, r1\n" \
    "    add     r3, r2, r3\n" \
    "    tst     r2, #1\n" /* an odd start: the byte before stays */ \
    "    ldrbne  r5, [r2, #-1]\n" \
    "    sub     r9, r1, r0\n" \
    "    adr     r11, .Lromweld_end\n" \
    "    cmp     r9, #0\n" \
    "    bne     .Lromweld_copy\n" \
    /* The end: the declared size is decoded; up to three bytes of padding may \
     * follow it in the stream. */ \
    ".Lromweld_end:\n" \
    "    sub     r7, r1, r0\n" \
    "    cmp     r7, #3\n" \
    "    movls   r0, #0\n" \
    "    movhi   r0, #1\n" \
    "    b       .Lromweld_flush\n" \
    ".Lromweld_bad:\n" \
    "    mov     r0, #1\n" \
    /* A pending byte is stored alone into EWRAM or IWRAM, and merged with the \
     * byte after it elsewhere. */ \
    ".Lromweld_flush:\n" \
    "    tst     r2, #1\n" \
    "    beq     1f\n" \
    "    sub     r2, r2, #1\n" \
    "    mov     r7, r2, lsr #24\n" \
    "    cmp     r7, #4\n" \
    "    strblo  r5, [r2]\n" \
    "    blo     1f\n" \
    "    ldrh    r7, [r2]\n" \
    "    and     r7, r7, #0xFF00\n" \
    "    orr     r7, r7, r5\n" \
    "    strh    r7, [r2]\n" \
    "1:  pop     {r4-r11, lr}\n" \
    "    bx      lr\n" \
    ".size romweld_impl_copy_arm, . - romweld_impl_copy_arm\n" \
    /* Writes r9 (at least 1) copies of the byte in r7, then goes on at r11. */ \
    ".Lromweld_fill:\n" \
    "    orr     r7, r7, r7, lsl #8\n" \
    "    tst     r2, #1\n" \
    "    beq     1f\n" \
    "    and     r12, r7, #0xFF00\n" \
    "    orr     r12, r12, r5\n" \
    "    strh    r12, [r2, #-1]\n" \
    "    add     r2, r2, #1\n" \
    "    subs    r9, r9, #1\n" \
    "    moveq   pc, r11\n" \
    "1:  tst     r2, #2\n" \
    "    beq     2f\n" \
    "    cmp     r9, #2\n" \
    "    blo     .Lromweld_fill_last\n" \
    "    strh    r7, [r2], #2\n" \
    "    sub     r9, r9, #2\n" \
    "2:  orr     r7, r7, r7, lsl #16\n" \
    "    mov     r8, r7\n" \
    "    mov     r10, r7\n" \
    "    mov     r12, r7\n" \
    "    subs    r9, r9, #16\n" \
    "    blo     4f\n" \
    "3:  stmia   r2!, {r7, r8, r10, r12}\n" \
    "    subs    r9, r9, #16\n" \
    "    bhs     3b\n" \
    "4:  tst     r9, #8\n" \
    "    stmiane r2!, {r7, r8}\n" \
    "    tst     r9, #4\n" \
    "    strne   r7, [r2], #4\n" \
    "    tst     r9, #2\n" \
    "    strhne  r7, [r2], #2\n" \
    ".Lromweld_fill_last:\n" \
    "    tst     r9, #1\n" \
    "    andne   r5, r7, #0xFF\n" \
    "    addne   r2, r2, #1\n" \
    "    mov     pc, r11\n" \
    /* Copies r9 (at least 1) bytes from the stream, then goes on at r11. Once \
     * the output is word-aligned, the stream is read in aligned words, shifted \
     * into place; only words holding bytes to copy are read. */ \
    ".Lromweld_copy:\n" \
    "    tst     r2, #1\n" \
    "    beq     1f\n" \
    "    ldrb    r7, [r0], #1\n" \
    "    orr     r7, r5, r7, lsl #8\n" \
    "    strh    r7, [r2, #-1]\n" \
    "    add     r2, r2, #1\n" \
    "    subs    r9, r9, #1\n" \
    "    moveq   pc, r11\n" \
    "1:  tst     r2, #2\n" \
    "    beq     2f\n" \
    "    cmp     r9, #2\n" \
    "    blo     .Lromweld_copy_last\n" \
    "    ldrb    r7, [r0], #1\n" \
    "    ldrb    r8, [r0], #1\n" \
    "    orr     r7, r7, r8, lsl #8\n" \
    "    strh    r7, [r2], #2\n" \
    "    sub     r9, r9, #2\n" \
    "2:  cmp     r9, #4\n" \
    "    blo     .Lromweld_copy_last\n" \
    "    and     r12, r0, #3\n" \
    "    add     pc, pc, r12, lsl #2\n" \
    "    nop\n" \
    "    b       .Lromweld_copy_aligned\n" \
    "    b       .Lromweld_copy_shift1\n" \
    "    b       .Lromweld_copy_shift2\n" \
    "    b       .Lromweld_copy_shift3\n" \
    ".Lromweld_copy_aligned:\n" \
    "    subs    r9, r9, #16\n" \
    "    blo     2f\n" \
    "1:  ldmia   r0!, {r4, r7, r8, r10}\n" \
    "    stmia   r2!, {r4, r7, r8, r10}\n" \
    "    subs    r9, r9, #16\n" \
    "    bhs     1b\n" \
    "2:  tst     r9, #8\n" \
    "    ldmiane r0!, {r4, r7}\n" \
    "    stmiane r2!, {r4, r7}\n" \
    "    tst     r9, #4\n" \
    "    ldrne   r4, [r0], #4\n" \
    "    strne   r4, [r2], #4\n" \
    "    b       .Lromweld_copy_last\n" \
    ".macro romweld_copy_shifted shift\n" \
    ".Lromweld_copy_shift\\shift:\n" \
    "    bic     r0, r0, #3\n" \
    "    ldr     r4, [r0], #4\n" \
    "    mov     r4, r4, lsr #(8 * \\shift)\n" \
    "    subs    r9, r9, #16\n" \
    "    blo     2f\n" \
    "1:  ldmia   r0!, {r7, r8, r10, r12}\n" \
    "    orr     r4, r4, r7, lsl #(32 - 8 * \\shift)\n" \
    "    mov     r7, r7, lsr #(8 * \\shift)\n" \
    "    orr     r7, r7, r8, lsl #(32 - 8 * \\shift)\n" \
    "    mov     r8, r8, lsr #(8 * \\shift)\n" \
    "    orr     r8, r8, r10, lsl #(32 - 8 * \\shift)\n" \
    "    mov     r10, r10, lsr #(8 * \\shift)\n" \
    "    orr     r10, r10, r12, lsl #(32 - 8 * \\shift)\n" \
    "    stmia   r2!, {r4, r7, r8, r10}\n" \
    "    mov     r4, r12, lsr #(8 * \\shift)\n" \
    "    subs    r9, r9, #16\n" \
    "    bhs     1b\n" \
    "2:  tst     r9, #8\n" \
    "    beq     3f\n" \
    "    ldmia   r0!, {r7, r8}\n" \
    "    orr     r4, r4, r7, lsl #(32 - 8 * \\shift)\n" \
    "    mov     r7, r7, lsr #(8 * \\shift)\n" \
    "    orr     r7, r7, r8, lsl #(32 - 8 * \\shift)\n" \
    "    stmia   r2!, {r4, r7}\n" \
    "    mov     r4, r8, lsr #(8 * \\shift)\n" \
    "3:  tst     r9, #4\n" \
    "    beq     4f\n" \
    "    ldr     r7, [r0], #4\n" \
    "    orr     r4, r4, r7, lsl #(32 - 8 * \\shift)\n" \
    "    str     r4, [r2], #4\n" \
    "4:  sub     r0, r0, #(4 - \\shift)\n" \
    "    b       .Lromweld_copy_last\n" \
    ".endm\n" \
    "    romweld_copy_shifted 1\n" \
    "    romweld_copy_shifted 2\n" \
    "    romweld_copy_shifted 3\n" \
    /* The last bytes (r9 & 3), the output even. */ \
    ".Lromweld_copy_last:\n" \
    "    tst     r9, #2\n" \
    "    ldrbne  r7, [r0], #1\n" \
    "    ldrbne  r8, [r0], #1\n" \
    "    orrne   r7, r7, r8, lsl #8\n" \
    "    strhne  r7, [r2], #2\n" \
    "    tst     r9, #1\n" \
    "    ldrbne  r5, [r0], #1\n" \
    "    addne   r2, r2, #1\n" \
    "    mov     pc, r11\n" \
    /* The Huffman decoder, for a body whose table is checked (C, above). The \
     * tree is turned into words on the stack: word 64 + p for the node at \
     * table byte p (4 bytes a table byte, up to 2 KiB), holding what each \
     * child is in a halfword, bit 0's low: the word of its node, or 0x8000 | \
     * its symbol (shifted to the top of its byte for 4-bit symbols). A code \
     * bit is then a load, a select and a sign test. Words 0 to 63 hold where \
     * each 6-bit prefix leads from the root: in the top halfword the node or \
     * symbol as above, in the low byte how many of the bits that takes (a \
     * symbol may take fewer), so that a code of up to 6 bits is one load \
     * while the bits in hand hold 6. Registers: r4 the code bits, \
     * left-aligned, followed by a marker bit (when only the marker is left, \
     * the next word is loaded); r6 the words; r8 the node; r9 the symbols of \
     * the word being decoded, shifted in from the top behind a marker bit \
     * that leaves when the word is whole; r10 where a symbol goes (by its \
     * width), r11 where a whole word goes (by the output's alignment). Below \
     * r6: the caller's sp, the output's end. */ \
    ".weak romweld_impl_huffman_arm\n" \
    ".hidden romweld_impl_huffman_arm\n" \
    ".type romweld_impl_huffman_arm, %function\n" \
    ".set romweld_impl_huffman_prefix, 6\n" \
    ".set romweld_impl_huffman_roots, 1 << romweld_impl_huffman_prefix\n" \
    "romweld_impl_huffman_arm:\n" \
    "    push    {r4-r11, lr}\n" \
    "    mov     r11, sp\n" \
    "    add     r1, r0, r1\n" \
    "    add     r12, r2, r3\n" /* the output's end */ \
    "    bic     r3, r3, #3\n" \
    "    add     r3, r2, r3\n" /* the end of the whole words */ \
    "    ldrb    r7, [r0]\n" \
    "    add     r7, r7, #1\n" \
    "    mov     r7, r7, lsl #1\n" /* the table's bytes */ \
    "    sub     sp, sp, r7, lsl #2\n" \
    "    sub     sp, sp, #(8 + 4 * romweld_impl_huffman_roots)\n" \
    "    add     r6, sp, #8\n" \
    "    str     r11, [r6, #-8]\n" \
    "    str     r12, [r6, #-4]\n" \
    "    ldrb    r12, [r0, #-4]\n" /* the stream's type: 4-bit symbols? */ \
    "    ands    r5, r12, #4\n" \
    "    adrne   r11, .Lromweld_huff_leaf4\n" \
    "    adreq   r11, .Lromweld_huff_leaf8\n" \
    /* The nodes' words; a node whose children lie outside the table is one \
     * the root does not reach (the check saw to that), left as it is. */ \
    "    add     r10, r6, #(4 * romweld_impl_huffman_roots)\n" \
    "    mov     r8, #1\n" \
    ".Lromweld_huff_node:\n" \
    "    ldrb    r9, [r0, r8]\n" \
    "    bic     r12, r8, #1\n" \
    "    and     lr, r9, #0x3F\n" \
    "    add     r12, r12, lr, lsl #1\n" \
    "    add     r12, r12, #2\n" /* the first child */ \
    "    add     lr, r12, #1\n" \
    "    cmp     lr, r7\n" \
    "    bhs     1f\n" \
    "    tst     r9, #0x80\n" \
    "    ldrbne  r4, [r0, r12]\n" \
    "    movne   r4, r4, lsl r5\n" \
    "    orrne   r4, r4, #0x8000\n" \
    "    addeq   r4, r12, #romweld_impl_huffman_roots\n" \
    "    tst     r9, #0x40\n" \
    "    ldrbne  r12, [r0, lr]\n" \
    "    movne   r12, r12, lsl r5\n" \
    "    orrne   lr, r12, #0x8000\n" \
    "    addeq   lr, lr, #romweld_impl_huffman_roots\n" \
    "    orr     r4, r4, lr, lsl #16\n" \
    "    str     r4, [r10, r8, lsl #2]\n" \
    "1:  add     r8, r8, #1\n" \
    "    cmp     r8, r7\n" \
    "    blo     .Lromweld_huff_node\n" \
    /* The first words: each prefix followed from the root. */ \
    "    mov     r9, #(romweld_impl_huffman_roots - 1)\n" \
    "1:  mov     r8, #(romweld_impl_huffman_roots + 1)\n" \
    "    mov     r12, #1\n" \
    "    mov     lr, r9, lsl #(32 - romweld_impl_huffman_prefix)\n" \
    "2:  ldr     r4, [r6, r8, lsl #2]\n" \
    "    movs    lr, lr, lsl #1\n" \
    "    movcc   r4, r4, lsl #16\n" \
    "    movs    r8, r4, asr #16\n" \
    "    bmi     3f\n" \
    "    cmp     r12, #romweld_impl_huffman_prefix\n" \
    "    addlo   r12, r12, #1\n" \
    "    blo     2b\n" \
    "3:  mov     r8, r8, lsl #16\n" \
    "    orr     r8, r8, r12\n" \
    "    str     r8, [r6, r9, lsl #2]\n" \
    "    subs    r9, r9, #1\n" \
    "    bpl     1b\n" \
    "    mov     r10, r11\n" \
    "    add     r0, r0, r7\n" /* the bit stream */ \
    "    tst     r2, #1\n" /* an odd start: the byte before stays */ \
    "    ldrbne  r5, [r2, #-1]\n" \
    "    adrl    r11, .Lromweld_huff_word_odd\n" \
    "    bne     1f\n" \
    "    tst     r2, #2\n" \
    "    adrleq  r11, .Lromweld_huff_word0\n" \
    "    adrlne  r11, .Lromweld_huff_word2\n" \
    "1:  mov     r4, #0x80000000\n" \
    "    mov     r9, #0x80000000\n" \
    "    mov     r8, #(romweld_impl_huffman_roots + 1)\n" \
    "    cmp     r2, r3\n" \
    "    bhs     .Lromweld_huff_tail\n" \
    "    b       .Lromweld_huff_symbol\n" \
    /* Decodes a symbol of the node in r8, a code bit a step. */ \
    ".macro romweld_huff_step\n" \
    "    adds    r4, r4, r4\n" \
    "    bleq    .Lromweld_huff_load\n" \
    "    ldr     r7, [r6, r8, lsl #2]\n" \
    "    movcc   r7, r7, lsl #16\n" \
    "    movs    r8, r7, asr #16\n" \
    "    movmi   pc, r10\n" \
    ".endm\n" \
    ".Lromweld_huff_leaf8:\n" \
    "    movs    r9, r9, lsr #8\n" \
    "    orr     r9, r9, r8, lsl #24\n" \
    "    mov     r8, #(romweld_impl_huffman_roots + 1)\n" \
    "    movcs   pc, r11\n" \
    "    b       .Lromweld_huff_symbol\n" \
    ".Lromweld_huff_leaf4:\n" \
    "    movs    r9, r9, lsr #4\n" \
    "    orr     r9, r9, r8, lsl #24\n" \
    "    mov     r8, #(romweld_impl_huffman_roots + 1)\n" \
    "    movcs   pc, r11\n" \
    /* A symbol from the root: its first 6 bits in one load when the word \
     * holds them, else a bit at a time. */ \
    ".Lromweld_huff_symbol:\n" \
    "    movs    r7, r4, lsl #romweld_impl_huffman_prefix\n" \
    "    beq     .Lromweld_huff_walk\n" \
    "    mov     r12, r4, lsr #(32 - romweld_impl_huffman_prefix)\n" \
    "    ldr     r7, [r6, r12, lsl #2]\n" \
    "    and     r12, r7, #0xFF\n" \
    "    mov     r4, r4, lsl r12\n" \
    "    movs    r8, r7, asr #16\n" \
    "    movmi   pc, r10\n" \
    ".Lromweld_huff_walk:\n" \
    ".rept 4\n" \
    "    romweld_huff_step\n" \
    ".endr\n" \
    "    b       .Lromweld_huff_walk\n" \
    /* The next word of code bits, C its first bit; a stream that ends \
     * sooner is cut short. */ \
    ".Lromweld_huff_load:\n" \
    "    sub     r4, r1, r0\n" \
    "    cmp     r4, #4\n" \
    "    blo     .Lromweld_huff_bad\n" \
    "    ldr     r4, [r0], #4\n" \
    "    adds    r4, r4, r4\n" \
    "    orr     r4, r4, #1\n" \
    "    mov     pc, lr\n" \
    /* A whole word of symbols in r9, stored by the output's alignment. */ \
    ".Lromweld_huff_word_odd:\n" \
    "    orr     r12, r5, r9, lsl #8\n" \
    "    strh    r12, [r2, #-1]\n" \
    "    mov     r12, r9, lsr #8\n" \
    "    strh    r12, [r2, #1]\n" \
    "    mov     r5, r9, lsr #24\n" \
    "    add     r2, r2, #4\n" \
    "    b       .Lromweld_huff_next\n" \
    ".Lromweld_huff_word2:\n" \
    "    strh    r9, [r2], #2\n" \
    "    mov     r12, r9, lsr #16\n" \
    "    strh    r12, [r2], #2\n" \
    "    b       .Lromweld_huff_next\n" \
    ".Lromweld_huff_word0:\n" \
    "    str     r9, [r2], #4\n" \
    ".Lromweld_huff_next:\n" \
    "    mov     r9, #0x80000000\n" \
    "    cmp     r2, r3\n" \
    "    blo     .Lromweld_huff_symbol\n" \
    /* After the whole words: the last 1 to 3 bytes, if any, of one more \
     * word, all of whose symbols are decoded (the BIOS reads them). */ \
    ".Lromweld_huff_tail:\n" \
    "    ldr     r3, [r6, #-4]\n" \
    "    cmp     r2, r3\n" \
    "    bhs     .Lromweld_huff_end\n" \
    "    adr     r11, .Lromweld_huff_part\n" \
    "    b       .Lromweld_huff_symbol\n" \
    ".Lromweld_huff_part:\n" \
    "    and     r7, r9, #0xFF\n" \
    "    tst     r2, #1\n" \
    "    orrne   r7, r5, r7, lsl #8\n" \
    "    strhne  r7, [r2, #-1]\n" \
    "    moveq   r5, r7\n" \
    "    add     r2, r2, #1\n" \
    "    mov     r9, r9, lsr #8\n" \
    "    cmp     r2, r3\n" \
    "    blo     .Lromweld_huff_part\n" \
    ".Lromweld_huff_end:\n" \
    "    ldr     sp, [r6, #-8]\n" \
    "    b       .Lromweld_end\n" \
    ".Lromweld_huff_bad:\n" \
    "    ldr     sp, [r6, #-8]\n" \
    "    b       .Lromweld_bad\n" \
    ".size romweld_impl_huffman_arm, . - romweld_impl_huffman_arm\n" \
    ".popsection\n" \
    ".endif\n"

/* clang-format on */

/* Defined by the text above; ARM code. */
void romweld_impl_lz77_arm(void);
void romweld_impl_rle_arm(void);
void romweld_impl_copy_arm(void);
void romweld_impl_huffman_arm(void);

/* IWRAM lies beyond the reach of a bl from ROM, so the call goes through
 * bx, with the return address set by hand (a Thumb caller has no blx). The
 * assembler is left in the caller's state after the decoders' text. */
#if defined(__thumb__)
#define ROMWELD_IMPL_CALLER_STATE ".thumb\n"
#define ROMWELD_IMPL_LONG_CALL "bl 1f\n\tb 2f\n1:\tbx %[decoder]\n2:"
#else
#define ROMWELD_IMPL_CALLER_STATE ".arm\n"
#define ROMWELD_IMPL_LONG_CALL "mov lr, pc\n\tbx %[decoder]"
#endif

/* Decodes an entry the header checks passed and that fits (a Huffman one
 * with its table checked too), with the ARM decoder of its encoding: 0 for a
 * sound stream, 1 for a corrupt one. Not inlined nor cloned, so that a file
 * holds the decoders' text once. */
static __attribute__((noinline, noclone, unused)) uint32_t romweld_impl_arm_decode(const romweld_entry* entry,
                                                                                   uint8_t* out) {
    __asm__(ROMWELD_IMPL_ARM_DECODERS_TEXT ROMWELD_IMPL_CALLER_STATE);
    {
        uint32_t header = entry->encoding == ROMWELD_ENCODING_RAW ? 0u : ROMWELD_STREAM_HEADER_SIZE;
        void (*decoder)(void) = entry->encoding == ROMWELD_ENCODING_LZ77  ? romweld_impl_lz77_arm
                                : entry->encoding == ROMWELD_ENCODING_RLE ? romweld_impl_rle_arm
                                : entry->encoding == ROMWELD_ENCODING_RAW ? romweld_impl_copy_arm
                                                                          : romweld_impl_huffman_arm;
        /* Worked out before any register variable is set: a call among them
         * (romweld_decoded_size, when the compiler does not inline it) would
         * overwrite r0 to r3 on its way. */
        uint32_t size = romweld_decoded_size(entry);
        register uint32_t r0 __asm__("r0") = (uint32_t)(uintptr_t)(entry->data + header);
        register uint32_t r1 __asm__("r1") = entry->size - header;
        register uint32_t r2 __asm__("r2") = (uint32_t)(uintptr_t)out;
        register uint32_t r3 __asm__("r3") = size;
        __asm__ volatile(ROMWELD_IMPL_LONG_CALL
                         : "+r"(r0), "+r"(r1), "+r"(r2), "+r"(r3)
                         : [decoder] "r"(decoder)
                         : "r12", "lr", "cc", "memory");
        return r0;
    }
}
#endif /* ARM decoders */

/* ------------------------------------------------------------------------
 * The interface.
 * ------------------------------------------------------------------------ */

/* Decodes an entry's contents into dst: romweld_decoded_size(entry) bytes
 * (a raw entry is copied). Writes nothing past capacity and reads nothing
 * outside the entry's stored bytes, whatever they hold. Returns
 * ROMWELD_NO_ROOM when the contents are larger than capacity (nothing is
 * written), ROMWELD_BAD_STREAM for a stream that is corrupt (a reference
 * before the start, a reference or run past the declared size, a body that
 * ends too soon or goes on after it, a declared size the stream's length
 * cannot hold, a Huffman tree that leads outside its table),
 * ROMWELD_BAD_ENCODING for an encoding the record cannot have,
 * ROMWELD_OUT_OF_BOUNDS for an entry outside the region. On a failure dst
 * holds what was decoded so far. On the console, where only halfwords and
 * words are stored, an odd dst or an odd end in video, palette or object
 * memory rewrites the other byte of that halfword with its own value. Not
 * for cartridge SRAM, which takes only byte stores. */
static inline romweld_status romweld_decode(const romweld_fs* fs, const romweld_entry* entry, void* dst,
                                            uint32_t capacity) {
    romweld_stream_report report;
    romweld_status status = romweld_impl_stream_header(fs, entry, &report);
    if (status != ROMWELD_OK) return status;
    if (romweld_decoded_size(entry) > capacity) return ROMWELD_NO_ROOM;
#ifdef ROMWELD_IMPL_ARM_DECODERS
    /* One ARM decoder per encoding. The Huffman one reads its bit stream in
     * words: a stream off a word boundary (never romweld's own) takes the
     * portable path; its table is checked here first. */
    if (romweld_impl_huffman_type(entry->encoding)) {
        const uint8_t* body = entry->data + ROMWELD_STREAM_HEADER_SIZE;
        uint32_t n = entry->size - ROMWELD_STREAM_HEADER_SIZE;
        if (((uintptr_t)entry->data & 3u) == 0) {
            if (romweld_impl_huffman_table_fault(body, n, entry->encoding & 0x0Fu) != 0) return ROMWELD_BAD_STREAM;
            return romweld_impl_arm_decode(entry, (uint8_t*)dst) == 0 ? ROMWELD_OK : ROMWELD_BAD_STREAM;
        }
    } else {
        return romweld_impl_arm_decode(entry, (uint8_t*)dst) == 0 ? ROMWELD_OK : ROMWELD_BAD_STREAM;
    }
#endif
    if (entry->encoding == ROMWELD_ENCODING_RAW) {
        romweld_impl_copy_forward((uint8_t*)dst, entry->data, entry->size);
        return ROMWELD_OK;
    }
    return romweld_impl_run_stream(entry, (uint8_t*)dst, &report);
}

/* Follows an entry's stream without writing its contents anywhere, and says
 * in report how far it got and what is wrong: the check romweld_decode()
 * makes, for a stream you do not trust before handing it to the BIOS, and
 * for romweld-ls --check. A raw entry is ROMWELD_OK. report may be 0. */
static inline romweld_status romweld_check_stream(const romweld_fs* fs, const romweld_entry* entry,
                                                  romweld_stream_report* report) {
    romweld_stream_report local;
    romweld_stream_report* out = report != 0 ? report : &local;
    romweld_status status = romweld_impl_stream_header(fs, entry, out);
    if (status != ROMWELD_OK || entry->encoding == ROMWELD_ENCODING_RAW) return status;
    return romweld_impl_run_stream(entry, 0, out);
}

/* ------------------------------------------------------------------------
 * The console BIOS's decoders (ARM builds only).
 *
 * romweld_bios_decode_wram() hands an LZ77 stream to LZ77UnCompWram (swi
 * 0x11) and a run-length one to RLUnCompWram (0x14); romweld_bios_decode_vram()
 * to LZ77UnCompVram (0x12) and RLUnCompVram (0x15), which write 16 bits at a
 * time as VRAM needs. Both hand a Huffman stream to HuffUnComp (0x13), which
 * writes whole 32-bit words, right in every memory. A raw entry is copied,
 * by bytes or halfwords.
 *
 * What the BIOS does not check, and these wrappers do: the destination's
 * size (it writes the declared size, and the run-length and Huffman calls
 * go on up to the next multiple of 4 bytes, so capacity must cover that);
 * the source's alignment (4 bytes; romweld's data always is) and, for the
 * Vram calls, the destination's (2 bytes) and an even decoded size (they
 * write whole halfwords, so an odd last byte is never written), and for a
 * Huffman stream the destination's (4 bytes): these give
 * ROMWELD_MISALIGNED. An empty Huffman file is not handed to the BIOS at
 * all: there is nothing to write.
 *
 * What the BIOS does not check and these wrappers do not either: the body of
 * the stream. A corrupt stream makes the BIOS read before the destination
 * and past the end of the stream, and leave wrong contents. Streams romweld
 * wrote are sound (romweld-ls --check proves it for an image); for others,
 * call romweld_check_stream() first. Nor can the Vram calls decode an LZ77
 * reference to the byte just before (the byte is not yet in memory): romweld
 * never writes one, and romweld_check_stream() counts them.
 * ------------------------------------------------------------------------ */
#if defined(__arm__) || defined(__thumb__)

/* The BIOS call number sits in bits 16-23 of an ARM-state swi instruction
 * and in its low byte in Thumb state. */
#if defined(__thumb__)
#define ROMWELD_IMPL_SWI(number) "swi " #number
#else
#define ROMWELD_IMPL_SWI(number) "swi " #number "0000"
#endif
/* r0 the stream, r1 the destination; the BIOS may change r0 to r3. */
#define ROMWELD_IMPL_BIOS_CALL(number, source, destination)                  \
    __asm__ volatile("mov r0, %0\n\tmov r1, %1\n\t" ROMWELD_IMPL_SWI(number) \
                     :                                                       \
                     : "r"(source), "r"(destination)                         \
                     : "r0", "r1", "r2", "r3", "r12", "cc", "memory")

static inline romweld_status romweld_impl_bios_checks(const romweld_fs* fs, const romweld_entry* entry, void* dst,
                                                      uint32_t capacity, int vram) {
    romweld_stream_report report;
    uint32_t size, needed;
    /* The entry must lie in the region before its stream header is read. */
    romweld_status status = romweld_impl_stream_header(fs, entry, &report);
    if (status != ROMWELD_OK) return status;
    size = needed = romweld_decoded_size(entry);
    if (entry->encoding != ROMWELD_ENCODING_RAW && entry->encoding != ROMWELD_ENCODING_LZ77)
        needed = (size + 3u) & ~3u;
    if (needed < size || needed > capacity) return ROMWELD_NO_ROOM;
    if (((uintptr_t)entry->data & 3u) != 0) return ROMWELD_MISALIGNED;
    if (romweld_impl_huffman_type(entry->encoding)) return ((uintptr_t)dst & 3u) != 0 ? ROMWELD_MISALIGNED : ROMWELD_OK;
    if (vram && ((((uintptr_t)dst | size) & 1u) != 0)) return ROMWELD_MISALIGNED;
    return ROMWELD_OK;
}

/* Decodes with the BIOS's Wram calls (8-bit writes), after the checks above. */
static inline romweld_status romweld_bios_decode_wram(const romweld_fs* fs, const romweld_entry* entry, void* dst,
                                                      uint32_t capacity) {
    romweld_status status = romweld_impl_bios_checks(fs, entry, dst, capacity, 0);
    if (status != ROMWELD_OK) return status;
    if (entry->encoding == ROMWELD_ENCODING_RAW)
        romweld_impl_copy_forward((uint8_t*)dst, entry->data, entry->size);
    else if (entry->encoding == ROMWELD_ENCODING_LZ77)
        ROMWELD_IMPL_BIOS_CALL(0x11, entry->data, dst);
    else if (entry->encoding == ROMWELD_ENCODING_RLE)
        ROMWELD_IMPL_BIOS_CALL(0x14, entry->data, dst);
    else if (romweld_decoded_size(entry) != 0)
        ROMWELD_IMPL_BIOS_CALL(0x13, entry->data, dst);
    return ROMWELD_OK;
}

/* Decodes with the BIOS's Vram calls (16-bit writes), after the checks
 * above; a raw entry is copied 16 bits at a time too. */
static inline romweld_status romweld_bios_decode_vram(const romweld_fs* fs, const romweld_entry* entry, void* dst,
                                                      uint32_t capacity) {
    romweld_status status = romweld_impl_bios_checks(fs, entry, dst, capacity, 1);
    uint32_t i;
    if (status != ROMWELD_OK) return status;
    if (entry->encoding == ROMWELD_ENCODING_RAW)
        for (i = 0; i < entry->size; i += 2)
            ((volatile uint16_t*)dst)[i / 2] = (uint16_t)(entry->data[i] | (entry->data[i + 1] << 8));
    else if (entry->encoding == ROMWELD_ENCODING_LZ77)
        ROMWELD_IMPL_BIOS_CALL(0x12, entry->data, dst);
    else if (entry->encoding == ROMWELD_ENCODING_RLE)
        ROMWELD_IMPL_BIOS_CALL(0x15, entry->data, dst);
    else if (romweld_decoded_size(entry) != 0)
        ROMWELD_IMPL_BIOS_CALL(0x13, entry->data, dst);
    return ROMWELD_OK;
}

#endif /* ARM */

#ifdef __cplusplus
}
#endif

#endif /* ROMWELD_DECODE_H */
