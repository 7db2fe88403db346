/* Console benchmark of romweld_decode: every encoded file in the packed tree
 * is decoded into EWRAM and into VRAM and timed with the console's timers,
 * with the cartridge wait states games use (WAITCNT 0x4317) and this program
 * in ROM (the decoders run from IWRAM); the stream check
 * (romweld_check_stream) is timed too.
 *
 * The report goes to EWRAM for gba-run, one line per directory of the root
 * (a kind of asset) and one for the whole tree:
 *   "<directory or all>|<files>|<decoded bytes>|<EWRAM cycles>|<check cycles>|<VRAM cycles>"
 * and "error|<path>|<status>" for a file that did not decode, or whose
 * bytes in VRAM differ from those in EWRAM. Files larger than VRAM are left
 * out. bench/console.sh packs the trees and makes the table. */
#include <stdint.h>

#include "bench_report.h"
#include "romweld_fs.h"

#define DECODE_BUFFER ((uint8_t*)0x02010000)
#define VRAM_BUFFER ((uint8_t*)0x06000000)
#define DECODE_CAPACITY (96u * 1024u)

extern const char __rom_end[];

/* Totals for a part of the tree. */
typedef struct totals {
    uint32_t files, bytes, decode_cycles, check_cycles, vram_cycles;
} totals;

#define MAX_KINDS 16
static totals kinds[MAX_KINDS + 1];
static uint32_t timer_overhead;

static void report_error(const romweld_entry* file, const char* what) {
    put("error|");
    put(file->name);
    put("|");
    put(what);
    put("\n");
}

/* Whether the decoded bytes in VRAM are those in EWRAM. */
static int same_in_vram(uint32_t size) {
    uint32_t i;
    for (i = 0; i < size; ++i)
        if (VRAM_BUFFER[i] != DECODE_BUFFER[i]) return 0;
    return 1;
}

static void measure(const romweld_fs* fs, const romweld_entry* file, totals* sum) {
    uint32_t decode, vram = 0, check = 0;
    romweld_status status;
    if (romweld_decoded_size(file) > DECODE_CAPACITY) return;
    timer_start();
    status = romweld_decode(fs, file, DECODE_BUFFER, DECODE_CAPACITY);
    decode = timer_stop();
    if (status == ROMWELD_OK) {
        timer_start();
        status = romweld_decode(fs, file, VRAM_BUFFER, DECODE_CAPACITY);
        vram = timer_stop();
    }
    if (status == ROMWELD_OK) {
        timer_start();
        status = romweld_check_stream(fs, file, 0);
        check = timer_stop();
    }
    if (status != ROMWELD_OK) {
        report_error(file, romweld_status_text(status));
        return;
    }
    if (!same_in_vram(romweld_decoded_size(file))) {
        report_error(file, "VRAM differs");
        return;
    }
    ++sum->files;
    sum->bytes += romweld_decoded_size(file);
    sum->decode_cycles += decode - timer_overhead;
    sum->check_cycles += check - timer_overhead;
    sum->vram_cycles += vram - timer_overhead;
}

/* Every encoded file below directory, added to sum. */
static void walk(const romweld_fs* fs, const romweld_entry* directory, int depth, totals* sum) {
    uint32_t i;
    for (i = 0; i < romweld_entry_count(directory); ++i) {
        romweld_entry entry;
        if (romweld_entry_at(fs, directory, i, &entry) != ROMWELD_OK) continue;
        if (romweld_is_directory(&entry)) {
            if (depth < 16) walk(fs, &entry, depth + 1, sum);
        } else if (romweld_encoding(&entry) != ROMWELD_ENCODING_RAW) {
            measure(fs, &entry, sum);
        }
    }
}

static void line(const char* what, const totals* sum) {
    put(what);
    put("|");
    put_decimal(sum->files);
    put("|");
    put_decimal(sum->bytes);
    put("|");
    put_decimal(sum->decode_cycles);
    put("|");
    put_decimal(sum->check_cycles);
    put("|");
    put_decimal(sum->vram_cycles);
    put("\n");
}

int main(void) {
    romweld_fs fs;
    romweld_entry root;
    REG_WAITCNT = 0x4317;
    REPORT_MARKER = 0;
    timer_start();
    timer_overhead = timer_stop();
    if (romweld_mount_after(&fs, __rom_end) == ROMWELD_OK) {
        totals* all = &kinds[MAX_KINDS];
        uint32_t i;
        romweld_root(&fs, &root);
        for (i = 0; i < romweld_entry_count(&root) && i < MAX_KINDS; ++i) {
            romweld_entry kind;
            if (romweld_entry_at(&fs, &root, i, &kind) != ROMWELD_OK || !romweld_is_directory(&kind)) continue;
            walk(&fs, &kind, 2, &kinds[i]);
            line(kind.name, &kinds[i]);
            all->files += kinds[i].files;
            all->bytes += kinds[i].bytes;
            all->decode_cycles += kinds[i].decode_cycles;
            all->check_cycles += kinds[i].check_cycles;
            all->vram_cycles += kinds[i].vram_cycles;
        }
        line("all", all);
    } else {
        put("error|mount|not found\n");
    }
    REPORT_LENGTH = report_length;
    REPORT_MARKER = REPORT_DONE;
    for (;;) {}
}
