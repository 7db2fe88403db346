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
 * romweld_decode() works on any host. On the console the BIOS decodes the
 * same streams (romweld_bios_decode_wram() and romweld_bios_decode_vram(),
 * at the end of this file) with less code in the cartridge but without
 * checking the stream. A Huffman stream is decoded 32 bits at a time
 * (whole words and halfwords written on the console, as video memory
 * needs).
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
 * in words and halfwords where the address allows, as video memory, palette
 * RAM and OAM need (they take no byte stores); a last odd byte is merged
 * into its halfword with the byte after it, when room (the bytes from to
 * that may be written) holds that byte too. Elsewhere byte by byte. */
#if (defined(__arm__) || defined(__thumb__)) && defined(__GNUC__)
typedef uint16_t __attribute__((__may_alias__)) romweld_impl_halfword;
static inline void romweld_impl_store(uint8_t* to, uint32_t word, uint32_t n, uint32_t room) {
    if (n == 4 && ((uintptr_t)to & 3u) == 0) {
        *(volatile romweld_impl_word*)to = word;
        return;
    }
    if (((uintptr_t)to & 1u) == 0) {
        for (; n >= 2; n -= 2, room -= 2, to += 2, word >>= 16) *(volatile romweld_impl_halfword*)to = (uint16_t)word;
        if (n == 0) return;
        if (room >= 2) {
            volatile romweld_impl_halfword* pair = (volatile romweld_impl_halfword*)to;
            *pair = (uint16_t)((*pair & 0xFF00u) | (word & 0xFFu));
            return;
        }
    }
    for (; n != 0; --n, word >>= 8) *to++ = (uint8_t)word;
}
#else
static inline void romweld_impl_store(uint8_t* to, uint32_t word, uint32_t n, uint32_t room) {
    (void)room;
    for (; n != 0; --n, word >>= 8) *to++ = (uint8_t)word;
}
#endif

/* Follows a Huffman body of n bytes (the tree-size byte first) until size
 * bytes are decoded, writing them to out unless out is 0, room bytes from
 * out being writable. As the BIOS does, symbols are decoded a 32-bit word
 * at a time: the bit stream must hold the symbols of size rounded up to 4
 * bytes, and those past size are read but not written. The tree is checked
 * as it is walked: the bit stream must start on a 4-byte boundary, every
 * node it reaches must lie inside the table, and 4-bit symbols must fit 4
 * bits. Never reads outside in[0, n) nor writes outside out[0, size) (but
 * for a last odd byte's neighbour, rewritten as it is, within room). */
static inline romweld_status romweld_impl_huffman(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t size,
                                                  uint32_t room, uint32_t symbol_bits, romweld_stream_report* report) {
    uint32_t table, at, done = 0, node = 1, bits = 0, left = 0, aligned;
    if (n < 2 || (table = 2u * in[0] + 2u) > n)
        return romweld_impl_stop(report, 0, 0, n, "tree table past the end of the stream");
    if ((table & 3u) != 0) return romweld_impl_stop(report, 0, 0, n, "bit stream not on a 4-byte boundary");
    /* The bit stream in word loads where it lies on a word boundary. */
    aligned = ROMWELD_IMPL_WORDS && ((uintptr_t)(in + table) & 3u) == 0;
    for (at = table; done < size;) {
        uint32_t word = 0, shift = 0, part;
        while (shift < 32) {
            uint32_t byte, next;
            if (left == 0) {
                if (n - at < 4) return romweld_impl_stop(report, at, done, n, ROMWELD_IMPL_TRUNCATED);
                bits = aligned ? romweld_impl_word_at(in + at) : romweld_load32(in + at);
                at += 4;
                left = 32;
            }
            byte = in[node];
            next = (node & ~1u) + 2u * (byte & 0x3Fu) + 2u + (bits >> 31);
            if (next >= table) return romweld_impl_stop(report, at, done, n, "tree node outside the table");
            if ((byte << (bits >> 31)) & 0x80u) {
                if ((uint32_t)in[next] >> symbol_bits != 0)
                    return romweld_impl_stop(report, at, done, n, "symbol wider than 4 bits");
                word |= (uint32_t)in[next] << shift;
                shift += symbol_bits;
                node = 1;
            } else {
                node = next;
            }
            bits <<= 1;
            --left;
        }
        part = size - done < 4u ? size - done : 4u;
        if (out != 0) romweld_impl_store(out + done, word, part, room - done);
        done += part;
    }
    return romweld_impl_stop(report, at, done, n, 0);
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

static inline romweld_status romweld_impl_run_stream(const romweld_entry* entry, uint8_t* out, uint32_t room,
                                                     romweld_stream_report* report) {
    const uint8_t* body = entry->data + ROMWELD_STREAM_HEADER_SIZE;
    uint32_t n = entry->size - ROMWELD_STREAM_HEADER_SIZE, size = romweld_decoded_size(entry);
    romweld_status status;
    if (entry->encoding == ROMWELD_ENCODING_LZ77)
        status = romweld_impl_lz77(body, n, out, size, report);
    else if (entry->encoding == ROMWELD_ENCODING_RLE)
        status = romweld_impl_rle(body, n, out, size, report);
    else
        status = romweld_impl_huffman(body, n, out, size, room, entry->encoding & 0x0Fu, report);
    report->read += ROMWELD_STREAM_HEADER_SIZE;
    return status;
}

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
 * cannot hold, a Huffman tree that leads outside its table), ROMWELD_BAD_ENCODING for an encoding the record cannot have,
 * ROMWELD_OUT_OF_BOUNDS for an entry outside the region. On a failure dst
 * holds what was decoded so far. */
static inline romweld_status romweld_decode(const romweld_fs* fs, const romweld_entry* entry, void* dst,
                                            uint32_t capacity) {
    romweld_stream_report report;
    romweld_status status = romweld_impl_stream_header(fs, entry, &report);
    if (status != ROMWELD_OK) return status;
    if (romweld_decoded_size(entry) > capacity) return ROMWELD_NO_ROOM;
    if (entry->encoding == ROMWELD_ENCODING_RAW) {
        romweld_impl_copy_forward((uint8_t*)dst, entry->data, entry->size);
        return ROMWELD_OK;
    }
    return romweld_impl_run_stream(entry, (uint8_t*)dst, capacity, &report);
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
    return romweld_impl_run_stream(entry, 0, 0, out);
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
    uint32_t size = romweld_decoded_size(entry), needed = size;
    romweld_status status = romweld_impl_stream_header(fs, entry, &report);
    if (status != ROMWELD_OK) return status;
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
