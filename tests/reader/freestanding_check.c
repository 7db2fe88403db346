/* Compiled as C99 and as C++17, for the console (arm-none-eabi, freestanding,
 * no library) and for the host, with every warning an error: the reader must
 * drop into console code as it is. It is also linked with no library and no
 * start-up file at -O0, -Os and -O2, so that any function the compiler
 * calls on the reader's behalf (memcpy for a structure copy, memset for a
 * loop, a division helper) shows as an undefined symbol. */
#include "romweld_fs.h"

/* The status numbers are part of the interface: programs store them. */
typedef char romweld_status_numbers_are_fixed
    [(ROMWELD_OK == 0 && ROMWELD_NOT_FOUND == 1 && ROMWELD_NOT_A_DIRECTORY == 2 && ROMWELD_BAD_HEADER == 3 &&
      ROMWELD_BAD_KIND == 4 && ROMWELD_BAD_RESERVED == 5 && ROMWELD_BAD_NAME_LENGTH == 6 && ROMWELD_MISALIGNED == 7 &&
      ROMWELD_OUT_OF_BOUNDS == 8 && ROMWELD_BAD_NAME == 9 && ROMWELD_NOT_BEFORE_TABLE == 10 &&
      ROMWELD_BAD_TABLE_SIZE == 11 && ROMWELD_BEFORE_HEADER == 12 && ROMWELD_BAD_VERSION == 13 &&
      ROMWELD_BAD_ENCODING == 14 && ROMWELD_BAD_STREAM == 15 && ROMWELD_NO_ROOM == 16 && ROMWELD_FS_VERSION >= 10100)
         ? 1
         : -1];

uint32_t count_files(const void* cartridge, uint32_t program_end);
uint32_t walk_twice(const char* program_end);
uint32_t decode_one(const char* program_end);
void _start(void);
extern volatile uint32_t check_sink;

/* Counts the files in the root directory, and finds one by path. */
uint32_t count_files(const void* cartridge, uint32_t program_end) {
    romweld_fs fs;
    romweld_entry root, entry;
    uint32_t i, files = 0;
    if (romweld_mount(&fs, cartridge, ROMWELD_ROM_LIMIT, ROMWELD_ROM_BASE, program_end) != ROMWELD_OK) return 0;
    romweld_root(&fs, &root);
    for (i = 0; i < romweld_entry_count(&root); ++i)
        if (romweld_entry_at(&fs, &root, i, &entry) == ROMWELD_OK && !romweld_is_directory(&entry)) ++files;
    if (romweld_lookup(&fs, "music/title.bin", &entry) == ROMWELD_OK && entry.size > 0)
        files += entry.data[0] == 0 ? 0u : 1u;
    return files + (uint32_t)(romweld_status_text(ROMWELD_NOT_FOUND)[0] == 'n');
}

/* The one-call mount, in-place descent and the header check. */
uint32_t walk_twice(const char* program_end) {
    romweld_fs fs;
    romweld_entry entry;
    if (romweld_mount_after(&fs, program_end) != ROMWELD_OK) return 0;
    romweld_root(&fs, &entry);
    if (romweld_find_in(&fs, &entry, "levels", 6, &entry) != ROMWELD_OK) return 1;
    if (romweld_check_header(&fs, fs.header_offset) != ROMWELD_OK) return 2;
    return romweld_mount_window(&fs, (const void*)program_end, 4096, ROMWELD_ROM_BASE, 0, 1024) == ROMWELD_BAD_VERSION
               ? 3u
               : entry.size;
}

/* Encoded contents: the portable decoder, the stream check and, on the
 * console, the BIOS calls. */
uint32_t decode_one(const char* program_end) {
    static uint8_t buffer[4096];
    romweld_fs fs;
    romweld_entry entry;
    romweld_stream_report report;
    uint32_t sum = 0;
    if (romweld_mount_after(&fs, program_end) != ROMWELD_OK ||
        romweld_lookup(&fs, "gfx/tiles.bin", &entry) != ROMWELD_OK)
        return 0;
    if (romweld_check_stream(&fs, &entry, &report) == ROMWELD_OK) sum += report.read;
    if (romweld_decode(&fs, &entry, buffer, sizeof buffer) == ROMWELD_OK) sum += buffer[0];
#if defined(__arm__) || defined(__thumb__)
    if (romweld_bios_decode_wram(&fs, &entry, buffer, sizeof buffer) == ROMWELD_OK) sum += buffer[1];
    if (romweld_bios_decode_vram(&fs, &entry, (void*)0x06000000, 0x18000) == ROMWELD_OK) sum += 1;
#endif
    return sum + romweld_encoding(&entry) + romweld_decoded_size(&entry);
}

/* The entry point of the linked check; it never runs. */
volatile uint32_t check_sink;

void _start(void) {
    check_sink = count_files((const void*)0x08000000, 0x1000) + walk_twice((const char*)0x08001000) +
                 decode_one((const char*)0x08002000);
    for (;;) {}
}
