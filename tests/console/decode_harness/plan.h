/* The plan of the console's decode harness: what console_decode_test.cpp
 * writes and main.c follows. Two raw files of the image's root, every
 * number little-endian:
 *
 * "checks", one record per stream: its index in the root table, then what
 * romweld_check_stream() must report: status, read, written, near
 * references.
 *
 * "plan", one record per decode: the stream's index, the capacity, how
 * many bytes of the destination's block to watch (from the block's start:
 * the destination lies offset bytes into it), the memory (EWRAM or VRAM),
 * the offset, the status romweld_decode() must give, and the CRC-32 of the
 * watched bytes after it. Before the decode the block holds, word by word
 * from its start, harness_fill_word(number of the decode, word).
 *
 * C99, for the console program and the host test alike. */
#ifndef ROMWELD_TESTS_DECODE_HARNESS_PLAN_H
#define ROMWELD_TESTS_DECODE_HARNESS_PLAN_H

#include <stdint.h>

#define HARNESS_CHECKS "checks"
#define HARNESS_PLAN "plan"

#define HARNESS_CHECK_SIZE 20u
#define HARNESS_CHECK_INDEX 0u
#define HARNESS_CHECK_STATUS 4u
#define HARNESS_CHECK_READ 8u
#define HARNESS_CHECK_WRITTEN 12u
#define HARNESS_CHECK_NEAR 16u

#define HARNESS_DECODE_SIZE 20u
#define HARNESS_DECODE_INDEX 0u
#define HARNESS_DECODE_CAPACITY 4u
#define HARNESS_DECODE_WATCHED 8u
#define HARNESS_DECODE_MEMORY 12u
#define HARNESS_DECODE_OFFSET 13u
#define HARNESS_DECODE_STATUS 14u
#define HARNESS_DECODE_CRC 16u

/* The destination blocks: EWRAM past the report, and VRAM (which takes no
 * byte stores: a decoder must write it 16 bits at a time). */
#define HARNESS_EWRAM 0u
#define HARNESS_VRAM 1u
#define HARNESS_EWRAM_BLOCK 0x02020000u
#define HARNESS_VRAM_BLOCK 0x06000000u
#define HARNESS_BLOCK_SIZE 0x10000u

static inline uint32_t harness_fill_word(uint32_t decode, uint32_t word) {
    return (decode + 1u) * 0x9E3779B9u + word * 0x01000193u;
}

#endif
