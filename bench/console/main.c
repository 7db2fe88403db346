/* Console benchmark of the reader: cycles for mounting and for lookups,
 * measured with the console's timers (timer 0 counting every cycle, timer 1
 * counting its overflows), with the cartridge wait states games use
 * (WAITCNT 0x4317: 3/1 wait states, prefetch on) and this code in ROM.
 *
 * The report goes to EWRAM for gba-run, one line per figure:
 *   "<what>|<cycles>|<status>", and "ordered|all", "ordered|top" (the
 *   levels the mount checks) or "ordered|no"
 * bench/console.sh packs the tree, runs the images and makes the table. */
#include <stdint.h>

#include "bench_report.h"
#include "romweld_fs.h"

extern const char __rom_end[];

/* The file at the end of the benchmark tree's 40-level branch. */
#define D4 "d/d/d/d/"
#define DEEP_PATH "deep/" D4 D4 D4 D4 D4 D4 D4 D4 D4 "d/d/d/leaf.bin"

static uint32_t timer_overhead;

static void line(const char* what, uint32_t cycles, romweld_status status) {
    put(what);
    put("|");
    put_decimal(cycles > timer_overhead ? cycles - timer_overhead : 0);
    put("|");
    put(romweld_status_text(status));
    put("\n");
}

/* The cheapest of three runs of a lookup. */
static uint32_t time_lookup(const romweld_fs* fs, const char* path, romweld_status* status) {
    uint32_t best = 0xFFFFFFFFu, run;
    for (run = 0; run < 3; ++run) {
        romweld_entry entry;
        uint32_t cycles;
        timer_start();
        *status = romweld_lookup(fs, path, &entry);
        cycles = timer_stop();
        if (cycles < best) best = cycles;
    }
    return best;
}

static void copy(char* to, const char* from, uint32_t size) {
    uint32_t i;
    for (i = 0; i < size; ++i) to[i] = from[i];
    to[size] = 0;
}

/* First, middle and last name of a directory's table, and a name that is
 * not there but sorts between the others. */
static void directory_figures(const romweld_fs* fs, const char* directory) {
    static char path[300];
    static char what[64];
    romweld_entry dir, entry;
    romweld_status status;
    uint32_t length = 0, count, at, k;
    const char* kinds[3] = {"first", "middle", "last"};
    while (directory[length]) ++length;
    if (romweld_lookup(fs, directory, &dir) != ROMWELD_OK) {
        line(directory, 0, ROMWELD_NOT_FOUND);
        return;
    }
    count = romweld_entry_count(&dir);
    copy(path, directory, length);
    path[length] = '/';
    for (k = 0; k < 4; ++k) {
        uint32_t n = 0;
        const char* kind = k < 3 ? kinds[k] : "missing";
        if (k < 3) {
            at = k == 0 ? 0 : k == 1 ? count / 2 : count - 1;
            if (romweld_entry_at(fs, &dir, at, &entry) != ROMWELD_OK) continue;
            copy(path + length + 1, entry.name, entry.name_size);
        } else {
            /* Every name is "level_NNNNN.dat" with an even number: take the
             * odd one after the middle name. */
            uint32_t number = count / 2 * 2 + 1, digit;
            copy(path + length + 1, "level_00000.dat", 15);
            for (digit = 0; digit < 5; ++digit, number /= 10) path[length + 1 + 10 - digit] = (char)('0' + number % 10);
        }
        while (directory[n]) what[n] = directory[n], ++n;
        what[n++] = ' ';
        while (*kind) what[n++] = *kind++;
        what[n] = 0;
        line(what, time_lookup(fs, path, &status), status);
    }
}

int main(void) {
    romweld_fs fs;
    romweld_status status;
    uint32_t cycles;

    REG_WAITCNT = 0x4317;
    REPORT_MARKER = 0;
    timer_start();
    timer_overhead = timer_stop();

    timer_start();
    status = romweld_mount_after(&fs, __rom_end);
    cycles = timer_stop();
    line("mount_after", cycles, status);
    if (status == ROMWELD_OK) {
        put("ordered|");
        put(fs.order == ROMWELD_ORDERED_ALL ? "all" : fs.order == ROMWELD_ORDERED_TOP ? "top" : "no");
        put("\n");
        line("depth1", time_lookup(&fs, "top.bin", &status), status);
        line("depth4", time_lookup(&fs, "d1/d2/d3/leaf.bin", &status), status);
        line("depth41", time_lookup(&fs, DEEP_PATH, &status), status);
        directory_figures(&fs, "n50");
        directory_figures(&fs, "n500");
        directory_figures(&fs, "n10000");
    } else {
        /* The scan to the end of the cartridge window. */
        timer_start();
        status = romweld_mount(&fs, (const void*)ROMWELD_ROM_BASE, ROMWELD_ROM_LIMIT, ROMWELD_ROM_BASE,
                               (uint32_t)((uintptr_t)__rom_end - ROMWELD_ROM_BASE));
        cycles = timer_stop();
        line("mount_whole_window", cycles, status);
    }
    REPORT_LENGTH = report_length;
    REPORT_MARKER = REPORT_DONE;
    for (;;) {}
}
