/* The console's decode harness: the decoder as a game runs it (Thumb, from
 * ROM, WAITCNT 0x4317), checked against the answers the host test took
 * from the tests' reference decoder (plan.h). Every stream is checked with
 * romweld_check_stream(), then decoded with romweld_decode() at each
 * capacity of the plan into EWRAM and VRAM; the bytes of the destination's
 * block, before and after the destination, are compared by CRC-32, so a
 * byte written past the capacity, before the destination or wrongly shows.
 *
 * Report (EWRAM, for gba-run): a line for each of the first disagreements,
 *   "check|<stream>|<status>|<read>|<written>|<near>" or
 *   "decode|<record>|<status>|<crc>",
 * then "done|<checks>|<decodes>|<disagreements>". */
#include <stdint.h>

#include "bench_report.h"
#include "crc32.h"
#include "plan.h"
#include "romweld_fs.h"

#define SHOWN_DISAGREEMENTS 40u

extern const char __rom_end[];

static uint32_t disagreements;

static void field(uint32_t value) {
    put("|");
    put_decimal(value);
}

static int disagree(const char* what, uint32_t number) {
    if (disagreements++ < SHOWN_DISAGREEMENTS) {
        put(what);
        field(number);
        return 1;
    }
    return 0;
}

static void check(const romweld_fs* fs, const romweld_entry* file, const uint8_t* record) {
    romweld_stream_report report;
    romweld_status status = romweld_check_stream(fs, file, &report);
    if (status == romweld_load32(record + HARNESS_CHECK_STATUS) &&
        report.read == romweld_load32(record + HARNESS_CHECK_READ) &&
        report.written == romweld_load32(record + HARNESS_CHECK_WRITTEN) &&
        report.near_references == romweld_load32(record + HARNESS_CHECK_NEAR))
        return;
    if (!disagree("check", romweld_load32(record + HARNESS_CHECK_INDEX))) return;
    field(status);
    field(report.read);
    field(report.written);
    field(report.near_references);
    put("\n");
}

/* Fills the block word by word: VRAM takes no byte stores. */
static void fill(volatile uint32_t* block, uint32_t decode, uint32_t bytes) {
    uint32_t k;
    for (k = 0; k < (bytes + 3u) / 4u; ++k) block[k] = harness_fill_word(decode, k);
}

static void decode(const romweld_fs* fs, const romweld_entry* file, const uint8_t* record, uint32_t number) {
    uint32_t watched = romweld_load32(record + HARNESS_DECODE_WATCHED);
    uint8_t* block = (uint8_t*)(uintptr_t)(record[HARNESS_DECODE_MEMORY] == HARNESS_VRAM ? HARNESS_VRAM_BLOCK
                                                                                        : HARNESS_EWRAM_BLOCK);
    romweld_status status;
    uint32_t crc;
    if (watched > HARNESS_BLOCK_SIZE) watched = HARNESS_BLOCK_SIZE;
    fill((volatile uint32_t*)block, number, watched);
    status = romweld_decode(fs, file, block + record[HARNESS_DECODE_OFFSET],
                            romweld_load32(record + HARNESS_DECODE_CAPACITY));
    crc = crc32_of(block, watched);
    if (status == record[HARNESS_DECODE_STATUS] && crc == romweld_load32(record + HARNESS_DECODE_CRC)) return;
    if (!disagree("decode", number)) return;
    field(status);
    field(crc);
    put("\n");
}

/* Runs every record of a raw file of the root through one of the above. */
static uint32_t follow(const romweld_fs* fs, const romweld_entry* root, const char* name, uint32_t size, int decoding) {
    romweld_entry plan, file;
    uint32_t n;
    if (romweld_lookup(fs, name, &plan) != ROMWELD_OK) {
        disagree("missing", 0);
        put("\n");
        return 0;
    }
    for (n = 0; n < plan.size / size; ++n) {
        const uint8_t* record = plan.data + n * size;
        if (romweld_entry_at(fs, root, romweld_load32(record), &file) != ROMWELD_OK) {
            if (disagree("entry", romweld_load32(record))) put("\n");
        } else if (decoding) {
            decode(fs, &file, record, n);
        } else {
            check(fs, &file, record);
        }
    }
    return n;
}

int main(void) {
    romweld_fs fs;
    romweld_entry root;
    uint32_t checks = 0, decodes = 0;
    REG_WAITCNT = 0x4317;
    REPORT_MARKER = 0;
    if (romweld_mount_after(&fs, __rom_end) == ROMWELD_OK) {
        romweld_root(&fs, &root);
        checks = follow(&fs, &root, HARNESS_CHECKS, HARNESS_CHECK_SIZE, 0);
        decodes = follow(&fs, &root, HARNESS_PLAN, HARNESS_DECODE_SIZE, 1);
    } else {
        disagree("mount", 0);
        put("\n");
    }
    put("done");
    field(checks);
    field(decodes);
    field(disagreements);
    put("\n");
    REPORT_LENGTH = report_length;
    REPORT_MARKER = REPORT_DONE;
    for (;;) {}
}
