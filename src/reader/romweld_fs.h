/* romweld_fs.h: reads a romweld file system in place, from console code or
 * from a host program. Freestanding C99 and C++: no allocation, and no
 * library function at any optimisation level (not even the memcpy or memset
 * a compiler may call for structure copies or loops). Include it together
 * with image_format.h, which it uses.
 *
 * The file system is read from a region of memory: a pointer, a length, and
 * the ROM address of the region's first byte (0x08000000 for the cartridge
 * window on the console). Every address in the image is checked against the
 * region before it is followed, every entry a lookup returns is checked in
 * full, and every record an entry comes from must lie before the table that
 * holds it, so a corrupt or hostile image can neither make the reader leave
 * the region nor walk in circles, nor make a lookup answer with a wrong entry.
 *
 * On the console, with the linker's end-of-program symbol:
 *
 *     extern const char __rom_end[];
 *     romweld_fs fs;
 *     romweld_entry file;
 *     if (romweld_mount_after(&fs, __rom_end) == ROMWELD_OK &&
 *         romweld_lookup(&fs, "music/title.bin", &file) == ROMWELD_OK)
 *         play(file.data, file.size);
 *
 * Costs (ARM7TDMI, Thumb, code in ROM, WAITCNT 0x4317; bench/console.sh):
 * romweld_mount_after() scans at most ROMWELD_MOUNT_WINDOW bytes after the
 * program for the header (100,000 cycles for 64 KiB without one), then
 * walks the tree once to learn which tables are in name order (about 230
 * cycles per entry). Where they are, a lookup halves each table (about 250
 * cycles per step); elsewhere it passes every record (about 85 cycles
 * each), rejecting most by their name length and one word of the name. The
 * order is checked in the first ROMWELD_ORDER_LEVELS levels of the tree:
 * below a deeper branch, lookups pass every record, and above it they
 * still halve.
 *
 * The work of a mount is bounded by the bytes it covers, whatever they
 * hold. The scan looks at each 16-byte slot once; header candidates may
 * read root records and their names for one slot per 64 bytes scanned, on
 * top of two candidates checked in full; the walk reads at most two slots
 * for each slot of the file system before the root's table. At worst, on
 * images made to be slow: about 36,000 cycles per KiB scanned when it is
 * all false headers (2.3 million for 64 KiB, about 8 frames), and about
 * 10,000 cycles per KiB of a file system whose tables share their names
 * and tables (a sound tree costs at most 7,300, at 32 bytes an entry).
 *
 * The region must not change while it is mounted.
 */
#ifndef ROMWELD_FS_H
#define ROMWELD_FS_H

#include <stddef.h>
#include <stdint.h>

#include "image_format.h"

/* Version of this reader (not of the image format, which is the header's
 * version byte, ROMWELD_HEADER_VERSION). */
#define ROMWELD_FS_VERSION_MAJOR 1
#define ROMWELD_FS_VERSION_MINOR 1
#define ROMWELD_FS_VERSION_PATCH 0
#define ROMWELD_FS_VERSION \
    (ROMWELD_FS_VERSION_MAJOR * 10000 + ROMWELD_FS_VERSION_MINOR * 100 + ROMWELD_FS_VERSION_PATCH)

/* How far past the end of the program romweld_mount_after() looks for the
 * header, in bytes. romweld puts the header at the first 16-byte boundary
 * after the system image, so this only has to cover padding that a tool
 * added to the program after linking. 64 KiB without a header are scanned
 * in well under a frame; define it before including this header to change
 * it. */
#ifndef ROMWELD_MOUNT_WINDOW
#define ROMWELD_MOUNT_WINDOW 0x10000u
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The values are fixed: they may be stored or compared as numbers. */
typedef enum romweld_status {
    ROMWELD_OK = 0,
    ROMWELD_NOT_FOUND = 1,         /* no file system, or no entry by that path */
    ROMWELD_NOT_A_DIRECTORY = 2,   /* a path goes through a file */
    ROMWELD_BAD_HEADER = 3,        /* magic, constants or reserved bytes */
    ROMWELD_BAD_KIND = 4,          /* kind is neither file nor directory */
    ROMWELD_BAD_RESERVED = 5,      /* reserved record bytes are not zero */
    ROMWELD_BAD_NAME_LENGTH = 6,   /* not a multiple of 16 from 16 to 240 */
    ROMWELD_MISALIGNED = 7,        /* name, data or table off a 16-byte boundary */
    ROMWELD_OUT_OF_BOUNDS = 8,     /* an address or size leaves the region */
    ROMWELD_BAD_NAME = 9,          /* empty, unterminated, or padded wrongly */
    ROMWELD_NOT_BEFORE_TABLE = 10, /* an item does not lie before its table */
    ROMWELD_BAD_TABLE_SIZE = 11,   /* a table is not a whole number of records */
    ROMWELD_BEFORE_HEADER = 12,    /* an item lies before the file system */
    ROMWELD_BAD_VERSION = 13,      /* a header of another format version */
    ROMWELD_BAD_ENCODING = 14,     /* unknown encoding, a stream header that
                                      disagrees with its record, or an encoded
                                      file in a version 1 image */
    ROMWELD_BAD_STREAM = 15,       /* an encoded stream that does not decode to
                                      its declared size within its bytes */
    ROMWELD_NO_ROOM = 16           /* decoded contents larger than the buffer */
} romweld_status;

/* Levels of tables whose name order the mount checks: the root's table and
 * the tables up to ROMWELD_ORDER_LEVELS - 1 directories below it. */
#define ROMWELD_ORDER_LEVELS 32u

/* Values of romweld_fs.order, what the mount learnt about name order. Any
 * other value (0 included) means that no table is known to be in order. */
/* Every table is in strictly increasing name order ("ORDR"). */
#define ROMWELD_ORDERED_ALL 0x4F524452u
/* Every table of the first ROMWELD_ORDER_LEVELS levels is; deeper ones were
 * not looked at ("ORDT"). */
#define ROMWELD_ORDERED_TOP 0x4F524454u

/* A mounted file system. Filled by the mount calls; a structure filled by
 * hand with order left 0 is read correctly, only without the quick search.
 * After a failed mount it describes an empty region (region_size 0, root an
 * empty directory), so that a caller who ignores the status reads nothing. */
typedef struct romweld_fs {
    const uint8_t* region;
    uint32_t region_size;
    uint32_t region_address; /* ROM address of region[0] */
    uint32_t header_offset;  /* offset of the header within the region */
    romweld_dir_entry root;
    uint32_t order; /* ROMWELD_ORDERED_ALL, ROMWELD_ORDERED_TOP or 0 */
} romweld_fs;

/* One file or directory, checked against the region. */
typedef struct romweld_entry {
    romweld_dir_entry record;
    const char* name;    /* zero-terminated; "" for the root */
    uint32_t name_size;  /* bytes before the terminator */
    const uint8_t* data; /* file contents, or the directory's table */
    uint32_t size;       /* bytes at data */
    uint32_t encoding;   /* record byte 2: ROMWELD_ENCODING_RAW, or the
                            stream type of an encoded file (see
                            romweld_decode.h) */
} romweld_entry;

/* ------------------------------------------------------------------------
 * The calls. Each is defined further down, with the implementation.
 * ------------------------------------------------------------------------ */

/* Mounting. On failure fs describes an empty region (see romweld_fs). */

/* On the console: mounts the file system romweld appended to the program
 * that ends at program_end in the cartridge window, typically a linker
 * symbol such as __rom_end. Looks at most ROMWELD_MOUNT_WINDOW bytes past
 * it (see the top of this file for what that costs). */
static inline romweld_status romweld_mount_after(romweld_fs* fs, const void* program_end);

/* Finds the file system anywhere in a region, at or after start_offset.
 * This scans to the end of the region when there is none: on the console,
 * prefer romweld_mount_after(). */
static inline romweld_status romweld_mount(romweld_fs* fs, const void* region, uint32_t region_size,
                                           uint32_t region_address, uint32_t start_offset);

/* Finds the file system in a region: the first 16-byte boundary (in ROM
 * addresses) at or after start_offset, and before start_offset + window,
 * that holds a valid header. ROMWELD_NOT_FOUND when there is none;
 * ROMWELD_BAD_VERSION when there is none but a header of another format
 * version was seen. The work is bounded by the bytes scanned and the file
 * system found (see the top of this file). */
static inline romweld_status romweld_mount_window(romweld_fs* fs, const void* region, uint32_t region_size,
                                                  uint32_t region_address, uint32_t start_offset, uint32_t window);

/* Mounts the file system whose header lies at a known region offset of
 * fs->region (fs->region, region_size and region_address set): checks the
 * header, the root record and every record of the root's table, then
 * learns which tables are in name order. */
static inline romweld_status romweld_check_header(romweld_fs* fs, uint32_t header_offset);

/* Reading. Every entry handed out has been checked against the region. */

/* The root directory: an empty one when its table does not lie in the
 * region (as after a failed mount). */
static inline void romweld_root(const romweld_fs* fs, romweld_entry* entry);

/* Looks up a path such as "music/title.bin": components separated by '/',
 * compared byte for byte. Empty components are skipped, so "" and "/" name
 * the root; a '/' after a file ("title.bin/") is ROMWELD_NOT_A_DIRECTORY.
 * On failure entry is not an answer. Halves every table the mount found in
 * name order, also when only the first ROMWELD_ORDER_LEVELS levels were. */
static inline romweld_status romweld_lookup(const romweld_fs* fs, const char* path, romweld_entry* entry);

/* Finds the entry named by one path component (name_size bytes, compared
 * byte for byte) in a directory. entry may be the directory itself, to
 * descend in place; on failure it is left as it was. Halves the table when
 * the mount found every table in name order (ROMWELD_ORDERED_ALL). */
static inline romweld_status romweld_find_in(const romweld_fs* fs, const romweld_entry* directory, const char* name,
                                             uint32_t name_size, romweld_entry* entry);

/* Entry number index (from 0) of a directory, in table order. entry may be
 * the directory itself. */
static inline romweld_status romweld_entry_at(const romweld_fs* fs, const romweld_entry* directory, uint32_t index,
                                              romweld_entry* entry);

static inline int romweld_is_directory(const romweld_entry* entry);

/* Number of entries in a directory's table; 0 for a file. */
static inline uint32_t romweld_entry_count(const romweld_entry* directory);

/* A short English description of a status, for messages. */
static inline const char* romweld_status_text(romweld_status status);

/* For host tools that judge an image as the console reads it (romweld,
 * romweld-ls). */

/* The mount scan's own test of a header candidate at a region offset (its
 * header fields, its root record and the first few records of the root
 * table), with at most max_records of those records checked. Fills
 * fs->header_offset and fs->root as far as it got; fs is not mounted. */
static inline romweld_status romweld_check_candidate(romweld_fs* fs, uint32_t header_offset, uint32_t max_records);

/* Checks the record at bytes (inside fs->region) in full, as an item of the
 * table at ROM address table_address (0xFFFFFFFF: of no table in
 * particular), and fills entry only when it is sound. */
static inline romweld_status romweld_make_entry(const romweld_fs* fs, const uint8_t* bytes, uint32_t table_address,
                                                romweld_entry* entry);

/* romweld_make_entry() with an encoded file taken as a version 2 image holds
 * it, whatever fs's header says: for a tool that judges a record once for
 * every header that may list it, and refuses an encoded one itself where
 * the header says version 1. */
static inline romweld_status romweld_make_entry_any_version(const romweld_fs* fs, const uint8_t* bytes,
                                                            uint32_t table_address, romweld_entry* entry);

/* Whether [address, address + size) lies in the region; its offset there in
 * *offset when it does. */
static inline int romweld_region_offset(const romweld_fs* fs, uint32_t address, uint32_t size, uint32_t* offset);

/* ======================================================================== */
/* Implementation. Nothing below is part of the interface: names starting
 * with romweld_impl_ may change in any version. */

static inline int romweld_is_directory(const romweld_entry* entry) {
    return entry->record.kind == ROMWELD_KIND_DIRECTORY;
}

static inline uint32_t romweld_entry_count(const romweld_entry* directory) {
    return romweld_is_directory(directory) ? directory->size / ROMWELD_DIR_ENTRY_SIZE : 0;
}

static inline const char* romweld_status_text(romweld_status status) {
    switch (status) {
        case ROMWELD_OK: return "ok";
        case ROMWELD_NOT_FOUND: return "not found";
        case ROMWELD_NOT_A_DIRECTORY: return "not a directory";
        case ROMWELD_BAD_HEADER: return "bad header";
        case ROMWELD_BAD_KIND: return "bad kind";
        case ROMWELD_BAD_RESERVED: return "reserved bytes not zero";
        case ROMWELD_BAD_NAME_LENGTH: return "bad name length";
        case ROMWELD_MISALIGNED: return "not on a 16-byte boundary";
        case ROMWELD_OUT_OF_BOUNDS: return "outside the image";
        case ROMWELD_BAD_NAME: return "bad stored name";
        case ROMWELD_NOT_BEFORE_TABLE: return "item does not lie before its table";
        case ROMWELD_BAD_TABLE_SIZE: return "table size not a multiple of 16";
        case ROMWELD_BEFORE_HEADER: return "item lies before the file system";
        case ROMWELD_BAD_VERSION: return "unsupported format version";
        case ROMWELD_BAD_ENCODING: return "bad encoding";
        case ROMWELD_BAD_STREAM: return "corrupt encoded stream";
        case ROMWELD_NO_ROOM: return "decoded contents do not fit";
    }
    return "unknown";
}

/* How a record is checked. Four places read records, each checking what it
 * cannot take from an earlier check:
 *
 * - romweld_impl_check_record() trusts nothing: kind, reserved bytes, name
 *   length, alignment, name and data inside the region and after the header,
 *   table size, item before the table that lists it, encoding byte (an
 *   encoded file only in a version 2 image), and a sound stored name.
 *   romweld_entry_at(), the header candidates and the byte-load search use
 *   it; so does romweld_make_entry().
 * - The mount's order walk (romweld_impl_tables_ordered()) checks only what
 *   the halving search needs to read names safely: kind bits, reserved byte,
 *   a name length of 16 to 240 and an aligned name inside the file system,
 *   a table inside it, and each name after the one before it. It proves no
 *   entry sound; it proves that halving those tables reads inside the region
 *   and finds the one record that can hold a name.
 * - The linear scan (romweld_impl_scan()) trusts nothing either, but only
 *   filters: a name length byte equal to the query's, an aligned name inside
 *   the region, and the name's words equal to the query's.
 * - The accept step (romweld_impl_accept()) takes a record that the scan or
 *   the halving matched with a query free of zero bytes: its name is then a
 *   sound stored name inside the region, of the query's length, and what is
 *   left is the rest of check_record: kind, after the header, data inside
 *   the region, table size, before its table and the encoding.
 *
 * So every entry a lookup answers has passed every check of check_record,
 * whichever search found it, and the two searches answer alike. */

/* Levels of tables the order check looks at: the root's table and the
 * tables up to ROMWELD_ORDER_LEVELS - 1 directories below it. */
#define ROMWELD_IMPL_ORDER_DEPTH ROMWELD_ORDER_LEVELS
/* Root records a header candidate must pass before the mount takes it:
 * enough to tell a file system from stray bytes that read "RW", few enough
 * that an image full of such candidates cannot make the search quadratic. */
#define ROMWELD_IMPL_CANDIDATE_RECORDS 16u
/* What checking one record of a candidate's root table costs, in 16-byte
 * slots read: the record and at most 15 slots of name. */
#define ROMWELD_IMPL_RECORD_SLOTS 16u
/* Slots the candidate search may read in root tables before it has passed
 * any: two candidates checked in full. Every ROMWELD_IMPL_CREDIT_BYTES
 * bytes the search passes add one, so false headers cannot make it read
 * more than that many slots in all plus one for every so many bytes. */
#define ROMWELD_IMPL_CANDIDATE_CREDIT (2u * ROMWELD_IMPL_CANDIDATE_RECORDS * ROMWELD_IMPL_RECORD_SLOTS)
#define ROMWELD_IMPL_CREDIT_BYTES 64u

/* Test hook: called with the number of 16-byte slots of the image the
 * mount is about to read beyond its scan for "RW", and once for each record
 * whose name a lookup compares. Nothing by default. */
#ifndef ROMWELD_IMPL_COUNT_MOUNT_SLOTS
#define ROMWELD_IMPL_COUNT_MOUNT_SLOTS(slots) ((void)0)
#endif
#ifndef ROMWELD_IMPL_COUNT_SEARCH_STEP
#define ROMWELD_IMPL_COUNT_SEARCH_STEP() ((void)0)
#endif

/* Aligned 32-bit loads where the compiler allows them to alias any bytes
 * and the host is little-endian like the image; elsewhere byte loads. */
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ROMWELD_IMPL_WORDS 1
/* The search loops stay functions of their own: inlined into the lookup,
 * Thumb code runs out of registers and keeps their state on the stack. */
#define ROMWELD_IMPL_LOOP static __attribute__((__noinline__, __unused__))
/* A branch the loops rarely take, laid out away from their straight path. */
#define ROMWELD_IMPL_RARELY(condition) __builtin_expect(!!(condition), 0)
typedef uint32_t __attribute__((__may_alias__, __aligned__(4))) romweld_impl_word;
static inline uint32_t romweld_impl_word_at(const uint8_t* p) { return *(const romweld_impl_word*)(const void*)p; }
#else
#define ROMWELD_IMPL_WORDS 0
#define ROMWELD_IMPL_LOOP static inline
#define ROMWELD_IMPL_RARELY(condition) (condition)
static inline uint32_t romweld_impl_word_at(const uint8_t* p) { return romweld_load32(p); }
#endif

/* Word loads are used when every 16-byte aligned ROM address in the region
 * lands on an aligned pointer, as it does on the console, and the region's
 * addresses do not wrap around. */
static inline int romweld_impl_words_ok(const romweld_fs* fs) {
    return ROMWELD_IMPL_WORDS && (((uintptr_t)fs->region - fs->region_address) & 3u) == 0 &&
           fs->region_size <= 0xFFFFFFFFu - fs->region_address;
}

static inline uint32_t romweld_impl_load(const uint8_t* p, int words) {
    return words ? romweld_impl_word_at(p) : romweld_load32(p);
}

/* Field by field, so that no compiler turns it into a memcpy call. */
static inline void romweld_impl_copy_entry(romweld_entry* to, const romweld_entry* from) {
    to->record.kind = from->record.kind;
    to->record.name_length = from->record.name_length;
    to->record.address = from->record.address;
    to->record.size = from->record.size;
    to->record.timestamp = from->record.timestamp;
    to->name = from->name;
    to->name_size = from->name_size;
    to->data = from->data;
    to->size = from->size;
    to->encoding = from->encoding;
}

/* Nonzero when a word holds a zero byte; the lowest flagged byte is the
 * first zero byte of the word in memory order. */
static inline uint32_t romweld_impl_zero_bytes(uint32_t w) { return (w - 0x01010101u) & ~w & 0x80808080u; }

/* Length of the name in a stored name of padded bytes at p, or 0 when the
 * bytes are not a stored name: a terminator within the last 16 bytes and
 * nothing but zeros after it. */
static inline uint32_t romweld_impl_name_size(const uint8_t* p, uint32_t padded, int words) {
    uint32_t size = 0, i;
    if (words) {
        uint32_t n = padded / 4, k, w = 0, flags = 0;
        for (k = 0; k < n; ++k) {
            w = romweld_impl_word_at(p + 4 * k);
            flags = romweld_impl_zero_bytes(w);
            if (flags != 0) break;
        }
        if (k == n) return 0;
        size = 4 * k;
        while ((flags & 0x80u) == 0) {
            flags >>= 8;
            w >>= 8;
            ++size;
        }
        /* The terminator's byte is zero; what follows it in the word must be. */
        if ((w >> 8) != 0) return 0;
        for (++k; k < n; ++k)
            if (romweld_impl_word_at(p + 4 * k) != 0) return 0;
    } else {
        while (size < padded && p[size] != 0) ++size;
        for (i = size; i < padded; ++i)
            if (p[i] != 0) return 0;
    }
    if (size == 0 || romweld_padded_name_length(size) != padded) return 0;
    return size;
}

static inline int romweld_region_offset(const romweld_fs* fs, uint32_t address, uint32_t size, uint32_t* offset) {
    uint32_t at;
    if (address < fs->region_address) return 0;
    at = address - fs->region_address;
    if (at > fs->region_size || size > fs->region_size - at) return 0;
    *offset = at;
    return 1;
}

/* Whether an encoding byte names one of the BIOS's streams. */
static inline int romweld_impl_stream_type(uint32_t encoding) {
    return encoding == ROMWELD_ENCODING_LZ77 || encoding == ROMWELD_ENCODING_RLE ||
           encoding == ROMWELD_ENCODING_HUFFMAN4 || encoding == ROMWELD_ENCODING_HUFFMAN8;
}

/* Whether the file system's header says format version 2, the only one
 * that holds encoded files. A version 1 image never held one: readers of
 * that version would hand out the stream as the contents, so there an
 * encoding byte other than 0 is refused like an unknown one. */
static inline int romweld_impl_may_hold_encoded(const romweld_fs* fs) {
    return fs->header_offset < fs->region_size && fs->region_size - fs->header_offset > 2u &&
           fs->region[fs->header_offset + 2u] == ROMWELD_HEADER_VERSION_ENCODED;
}

/* Whether a record's encoding byte fits its item: raw, or for a file an
 * LZ77, run-length or Huffman stream whose data (inside the region) starts
 * with a whole stream header of that type. */
static inline int romweld_impl_encoding_sound(uint32_t kind, uint32_t encoding, const uint8_t* data, uint32_t size) {
    if (encoding == ROMWELD_ENCODING_RAW) return 1;
    if (kind != ROMWELD_KIND_FILE || !romweld_impl_stream_type(encoding)) return 0;
    return size >= ROMWELD_STREAM_HEADER_SIZE && data[0] == encoding;
}

/* The same for a record read from a table, where an encoded file also needs
 * a version 2 header (in any image when any_version is set). The header is
 * read only for an encoded record, so raw ones cost nothing more. */
static inline int romweld_impl_record_encoding_sound(const romweld_fs* fs, uint32_t kind, uint32_t encoding,
                                                     const uint8_t* data, uint32_t size, int any_version) {
    return romweld_impl_encoding_sound(kind, encoding, data, size) &&
           (encoding == ROMWELD_ENCODING_RAW || any_version || romweld_impl_may_hold_encoded(fs));
}

/* Checks the record at bytes and, only when it is sound, fills entry. An
 * item must end at or before table_address, the table that lists it: that
 * keeps every walk moving to lower addresses, so it always ends. */
static inline romweld_status romweld_impl_check_record(const romweld_fs* fs, const uint8_t* bytes,
                                                       uint32_t table_address, romweld_entry* entry, int words,
                                                       int any_version) {
    uint32_t head = romweld_impl_load(bytes, words);
    uint32_t address = romweld_impl_load(bytes + 4, words);
    uint32_t size = romweld_impl_load(bytes + 8, words);
    uint32_t kind = head & 0xFFu, name_length = (head >> 8) & 0xFFu;
    uint32_t name_offset, name_size, data_address, data_offset;

    if (kind != ROMWELD_KIND_FILE && kind != ROMWELD_KIND_DIRECTORY) return ROMWELD_BAD_KIND;
    if ((head >> 24) != 0) return ROMWELD_BAD_RESERVED;
    if (name_length < ROMWELD_ALIGNMENT || name_length > ROMWELD_MAX_PADDED_NAME_LENGTH ||
        name_length % ROMWELD_ALIGNMENT != 0)
        return ROMWELD_BAD_NAME_LENGTH;
    if (address % ROMWELD_ALIGNMENT != 0) return ROMWELD_MISALIGNED;
    if (!romweld_region_offset(fs, address, name_length, &name_offset)) return ROMWELD_OUT_OF_BOUNDS;
    if (name_offset < fs->header_offset + ROMWELD_HEADER_SIZE) return ROMWELD_BEFORE_HEADER;
    data_address = address + name_length;
    if (!romweld_region_offset(fs, data_address, size, &data_offset)) return ROMWELD_OUT_OF_BOUNDS;
    if (kind == ROMWELD_KIND_DIRECTORY && size % ROMWELD_DIR_ENTRY_SIZE != 0) return ROMWELD_BAD_TABLE_SIZE;
    if (data_address > table_address || size > table_address - data_address) return ROMWELD_NOT_BEFORE_TABLE;
    if (!romweld_impl_record_encoding_sound(fs, kind, (head >> 16) & 0xFFu, fs->region + data_offset, size,
                                            any_version))
        return ROMWELD_BAD_ENCODING;
    /* Word loads need the name on a word boundary of the host as well. */
    if (words && ((uintptr_t)(fs->region + name_offset) & 3u) != 0) words = 0;
    name_size = romweld_impl_name_size(fs->region + name_offset, name_length, words);
    if (name_size == 0) return ROMWELD_BAD_NAME;

    entry->record.kind = (uint8_t)kind;
    entry->record.name_length = (uint8_t)name_length;
    entry->record.address = address;
    entry->record.size = size;
    entry->record.timestamp = romweld_signed32(romweld_impl_load(bytes + 12, words));
    entry->encoding = (head >> 16) & 0xFFu;
    entry->name = (const char*)(fs->region + name_offset);
    entry->name_size = name_size;
    entry->data = fs->region + data_offset;
    entry->size = size;
    return ROMWELD_OK;
}

static inline romweld_status romweld_make_entry(const romweld_fs* fs, const uint8_t* bytes, uint32_t table_address,
                                                romweld_entry* entry) {
    int words = romweld_impl_words_ok(fs) && ((uintptr_t)bytes & 3u) == 0;
    return romweld_impl_check_record(fs, bytes, table_address, entry, words, 0);
}

static inline romweld_status romweld_make_entry_any_version(const romweld_fs* fs, const uint8_t* bytes,
                                                            uint32_t table_address, romweld_entry* entry) {
    int words = romweld_impl_words_ok(fs) && ((uintptr_t)bytes & 3u) == 0;
    return romweld_impl_check_record(fs, bytes, table_address, entry, words, 1);
}

/* Order of two stored names given as their first differing words, by the
 * first differing byte (the lowest in memory, as the image is
 * little-endian). Stored names compare as byte strings, one that is a prefix
 * of the other first; for sound stored names that is the byte order of the
 * names themselves, as the zero padding sorts before every name byte. */
static inline int romweld_impl_byte_order(uint32_t a, uint32_t b) {
    uint32_t x = a ^ b;
    while ((x & 0xFFu) == 0) {
        x >>= 8;
        a >>= 8;
        b >>= 8;
    }
    return (int)(a & 0xFFu) - (int)(b & 0xFFu);
}
/* State of the order check that the record loop does not need: kept in
 * memory, so that the loop keeps its own in registers. */
struct romweld_impl_walk {
    struct {
        const uint8_t *record, *end, *last;
        uint32_t last_length;
    } stack[ROMWELD_IMPL_ORDER_DEPTH - 1u];
    uint32_t zero_name[4];
    const uint8_t* first; /* region byte at offset 0 */
    uint32_t span;        /* bytes of the file system from first on */
    uint32_t budget;      /* 16-byte slots the walk may still read */
    uint32_t depth;
    uint32_t too_deep; /* a directory below the last level checked was met */
    const uint8_t *table, *table_end;
};

/* Whether the stored name a (la padded bytes) sorts strictly before the
 * stored name b (lb padded bytes), when their first 16 bytes are equal. Both
 * names lie in the region and are word aligned; la and lb are multiples of
 * 16. The 16-byte blocks read past the first are paid from the walk's
 * budget: 0 when it runs out. */
ROMWELD_IMPL_LOOP int romweld_impl_name_before(struct romweld_impl_walk* walk, const uint8_t* a, uint32_t la,
                                               const uint8_t* b, uint32_t lb) {
    uint32_t n = la < lb ? la : lb, k, v = 0, w = 0, blocks;
    for (k = ROMWELD_ALIGNMENT; k < n; k += 4) {
        v = romweld_impl_word_at(a + k);
        w = romweld_impl_word_at(b + k);
        if (v != w) break;
    }
    blocks = (k < n ? k + ROMWELD_ALIGNMENT : n) / ROMWELD_ALIGNMENT - 1u;
    ROMWELD_IMPL_COUNT_MOUNT_SLOTS(2u * blocks);
    if (blocks > walk->budget) return 0;
    walk->budget -= blocks;
    if (k < n) return romweld_impl_byte_order(v, w) < 0;
    /* One is a prefix of the other: the shorter sorts first. */
    return la < lb;
}

/* Enters the table of the directory whose record is at record (its name at
 * offset rel, length bytes): checks it, saves the place to come back to and
 * sets walk->table and walk->table_end. 1 when entered; 2 when the table
 * lies too deep to be checked, which is noted and passed over; 0 when the
 * table is not sound or the walk would go too far. */
ROMWELD_IMPL_LOOP int romweld_impl_enter(struct romweld_impl_walk* walk, const uint8_t* record, const uint8_t* end,
                                         uint32_t rel, uint32_t length) {
    /* The table follows the name, which ends inside the file system. */
    uint32_t table = rel + length, size = romweld_impl_word_at(record + 8), depth = walk->depth;
    if (depth == ROMWELD_IMPL_ORDER_DEPTH - 1u) {
        walk->too_deep = 1;
        return 2;
    }
    if (size > walk->span - table || (size & (ROMWELD_DIR_ENTRY_SIZE - 1u)) != 0 ||
        size / (ROMWELD_DIR_ENTRY_SIZE / 2u) > walk->budget)
        return 0;
    ROMWELD_IMPL_COUNT_MOUNT_SLOTS(size / ROMWELD_DIR_ENTRY_SIZE);
    /* Each record and the first 16 bytes of its name. */
    walk->budget -= size / (ROMWELD_DIR_ENTRY_SIZE / 2u);
    walk->stack[depth].record = record + ROMWELD_DIR_ENTRY_SIZE;
    walk->stack[depth].end = end;
    walk->stack[depth].last = walk->first + rel;
    walk->stack[depth].last_length = length;
    walk->depth = depth + 1;
    walk->table = walk->first + table;
    walk->table_end = walk->table + size;
    return 1;
}

/* Walks the tree once and tells which tables list their entries in
 * strictly increasing name order, with every name inside the file system:
 * a lookup may halve those. ROMWELD_ORDERED_ALL when every table does;
 * ROMWELD_ORDERED_TOP when every table of the first ROMWELD_ORDER_LEVELS
 * levels does and a directory lies deeper; 0 for anything unusual (a name
 * or table outside the file system, a kind or length a record cannot have,
 * a name out of order), and lookups then pass every record.
 *
 * The walk reads at most as many 16-byte slots (records, and name blocks
 * past the first) as lie between the file system's start and the root's
 * table: a tree without shared tables or names never needs more, and a
 * hostile one whose tables share names or tables runs out and answers 0.
 *
 * This is the part of the mount that grows with the image, so a record
 * costs a few shifts and compares: positions are taken relative to the first
 * 16-byte boundary after the header, where one unsigned compare tells both
 * "not before the file system" and "not past its end"; two names are
 * compared a word at a time up to their first differing word, which is
 * usually within their first 16 bytes. A table's first name is compared with
 * 16 zero bytes, which every sound name follows. */
ROMWELD_IMPL_LOOP uint32_t romweld_impl_tables_ordered(const romweld_fs* fs) {
    struct romweld_impl_walk walk;
    const uint8_t *first, *record, *end, *last = (const uint8_t*)walk.zero_name;
    uint32_t offset, pad, lowest, below, bound, last_length = ROMWELD_ALIGNMENT, rel;
    walk.zero_name[0] = 0;
    walk.zero_name[1] = 0;
    walk.zero_name[2] = 0;
    walk.zero_name[3] = 0;
    walk.depth = 0;
    walk.too_deep = 0;
    if (!romweld_impl_words_ok(fs) || fs->header_offset > fs->region_size ||
        fs->region_size - fs->header_offset < ROMWELD_HEADER_SIZE)
        return 0;
    /* The file system starts after the header, at the next 16-byte boundary
     * of ROM addresses: offsets from there are multiples of 16 exactly when
     * the addresses are. */
    offset = fs->header_offset + ROMWELD_HEADER_SIZE;
    pad = (0u - (fs->region_address + offset)) & (ROMWELD_ALIGNMENT - 1u);
    if (pad > fs->region_size - offset) return 0;
    offset += pad;
    first = walk.first = fs->region + offset;
    lowest = fs->region_address + offset;
    below = 0u - lowest;
    walk.span = fs->region_size - offset;
    /* A name whose offset is below bound ends inside the file system
     * whatever its length. */
    bound = walk.span >= ROMWELD_MAX_PADDED_NAME_LENGTH ? walk.span - (ROMWELD_MAX_PADDED_NAME_LENGTH - 1u) : 0;
    rel = fs->root.address - lowest;
    if (rel > walk.span || fs->root.size > walk.span - rel || ((rel | fs->root.size) & (ROMWELD_ALIGNMENT - 1u)) != 0)
        return 0;
    record = first + rel;
    end = record + fs->root.size;
    ROMWELD_IMPL_COUNT_MOUNT_SLOTS(fs->root.size / ROMWELD_DIR_ENTRY_SIZE);
    /* Every record and name of a tree without shared tables has its own
     * slots of the file system: what lies before the root table holds them. */
    walk.budget = rel / ROMWELD_DIR_ENTRY_SIZE;
    for (;;) {
        while (record != end) {
            const uint8_t* name;
            /* The length without the encoding byte; a reserved byte set
             * makes it too long. */
            uint32_t head = romweld_impl_word_at(record), length = (head >> 8) & 0xFF00FFu, v, w, x;
            rel = romweld_impl_word_at(record + 4) + below;
            /* Kind 0 or 0x80, reserved bytes zero, a length of 16 to 240 in
             * steps of 16, an aligned name inside the file system. */
            if (ROMWELD_IMPL_RARELY((head << 25) != 0)) return 0;
            if (ROMWELD_IMPL_RARELY(length - ROMWELD_ALIGNMENT > ROMWELD_MAX_PADDED_NAME_LENGTH - ROMWELD_ALIGNMENT))
                return 0;
            if (ROMWELD_IMPL_RARELY(((rel | length) << 28) != 0)) return 0;
            if (ROMWELD_IMPL_RARELY(rel >= bound) && (rel > walk.span || length > walk.span - rel)) return 0;
            name = first + rel;
            ROMWELD_IMPL_COUNT_MOUNT_SLOTS(2u);
            v = romweld_impl_word_at(last);
            w = romweld_impl_word_at(name);
            if (v == w) {
                v = romweld_impl_word_at(last + 4);
                w = romweld_impl_word_at(name + 4);
                if (v == w) {
                    v = romweld_impl_word_at(last + 8);
                    w = romweld_impl_word_at(name + 8);
                    if (v == w) {
                        v = romweld_impl_word_at(last + 12);
                        w = romweld_impl_word_at(name + 12);
                    }
                }
            }
            if (ROMWELD_IMPL_RARELY(v == w)) {
                if (!romweld_impl_name_before(&walk, last, last_length, name, length)) return 0;
            } else {
                /* The first differing byte is the lowest in memory: move it
                 * to the low byte of both words and compare there. */
                x = v ^ w;
                if ((x << 16) == 0) {
                    v >>= 16;
                    w >>= 16;
                    x >>= 16;
                }
                if ((x << 24) == 0) {
                    v >>= 8;
                    w >>= 8;
                }
                if ((v << 24) > (w << 24)) return 0;
            }
            if (ROMWELD_IMPL_RARELY(head & ROMWELD_KIND_DIRECTORY)) {
                int entered = romweld_impl_enter(&walk, record, end, rel, length);
                if (entered == 0) return 0;
                if (entered == 1) {
                    record = walk.table;
                    end = walk.table_end;
                    last = (const uint8_t*)walk.zero_name;
                    last_length = ROMWELD_ALIGNMENT;
                    continue;
                }
            }
            last = name;
            last_length = length;
            record += ROMWELD_DIR_ENTRY_SIZE;
        }
        if (walk.depth == 0) return walk.too_deep ? ROMWELD_ORDERED_TOP : ROMWELD_ORDERED_ALL;
        --walk.depth;
        record = walk.stack[walk.depth].record;
        end = walk.stack[walk.depth].end;
        last = walk.stack[walk.depth].last;
        last_length = walk.stack[walk.depth].last_length;
    }
}

/* The header fields before the root record: ROMWELD_OK, ROMWELD_BAD_VERSION
 * for a well-formed header of another version, or ROMWELD_BAD_HEADER. */
static inline romweld_status romweld_impl_header_fields(const uint8_t* header) {
    if (romweld_header_fault(header) != ROMWELD_HEADER_ROOT_OFFSET) return ROMWELD_BAD_HEADER;
    return romweld_header_version_known(header[2]) ? ROMWELD_OK : ROMWELD_BAD_VERSION;
}

/* Checks a header candidate: its fields, the root record, and the first
 * records_to_check records of the root's table, reading at most *credit
 * slots of that table and its names (ROMWELD_IMPL_RECORD_SLOTS a record at
 * most) and taking what it reads from *credit. Sets fs->header_offset,
 * fs->root and fs->order (to 0), and *table_failed when the failure lies in
 * the root's table itself rather than in the header's own bytes.
 * ROMWELD_NOT_FOUND, with *table_failed 0, when the credit runs out before
 * the records do. */
static inline romweld_status romweld_impl_check_candidate(romweld_fs* fs, uint32_t header_offset,
                                                          uint32_t records_to_check, uint32_t* credit,
                                                          int* table_failed) {
    const uint8_t* header;
    uint32_t table_offset, i, count, head;
    int words;
    romweld_status status;
    romweld_entry child;
    fs->order = 0;
    *table_failed = 0;
    if (header_offset > fs->region_size || fs->region_size - header_offset < ROMWELD_HEADER_SIZE)
        return ROMWELD_OUT_OF_BOUNDS;
    header = fs->region + header_offset;
    /* Word loads where the header is word aligned, as on the console. */
    words = romweld_impl_words_ok(fs) && ((uintptr_t)header & 3u) == 0;
    status = romweld_impl_header_fields(header);
    if (status != ROMWELD_OK) return status;
    head = romweld_impl_load(header + 16, words);
    fs->header_offset = header_offset;
    fs->root.kind = (uint8_t)head;
    fs->root.name_length = (uint8_t)(head >> 8);
    fs->root.address = romweld_impl_load(header + 20, words);
    fs->root.size = romweld_impl_load(header + 24, words);
    fs->root.timestamp = romweld_signed32(romweld_impl_load(header + 28, words));
    if (fs->root.kind != ROMWELD_KIND_DIRECTORY) return ROMWELD_BAD_KIND;
    if ((head >> 16) != 0) return ROMWELD_BAD_RESERVED;
    if (fs->root.name_length != 0) return ROMWELD_BAD_NAME_LENGTH;
    *table_failed = 1;
    if (fs->root.address % ROMWELD_ALIGNMENT != 0) return ROMWELD_MISALIGNED;
    if (fs->root.size % ROMWELD_DIR_ENTRY_SIZE != 0) return ROMWELD_BAD_TABLE_SIZE;
    if (!romweld_region_offset(fs, fs->root.address, fs->root.size, &table_offset)) return ROMWELD_OUT_OF_BOUNDS;
    if (table_offset < header_offset + ROMWELD_HEADER_SIZE) return ROMWELD_BEFORE_HEADER;
    count = fs->root.size / ROMWELD_DIR_ENTRY_SIZE;
    if (count > records_to_check) count = records_to_check;
    for (i = 0; i < count; ++i) {
        const uint8_t* record = fs->region + table_offset + i * ROMWELD_DIR_ENTRY_SIZE;
        /* The record, and the name its length byte promises. */
        uint32_t slots = 1u + (uint32_t)(record[1] >> 4);
        if (slots > *credit) {
            *table_failed = 0;
            return ROMWELD_NOT_FOUND;
        }
        *credit -= slots;
        ROMWELD_IMPL_COUNT_MOUNT_SLOTS(slots);
        status = romweld_make_entry(fs, record, fs->root.address, &child);
        if (status != ROMWELD_OK) return status;
    }
    *table_failed = 0;
    return ROMWELD_OK;
}

/* The index of the first record at or after start whose stored name is the
 * query (padded bytes as words), by name length and bytes, or count. The
 * record's kind bits aside, its name length, reserved bytes and the place of
 * its name in the region are then sound. Word loads; the table is word
 * aligned.
 *
 * Names in one directory tend to share their first bytes ("level_01.bin")
 * and their extension, so the first name word compared is the one before
 * the word that holds the name's last byte; only a record that passes it has
 * its whole name compared. */
ROMWELD_IMPL_LOOP uint32_t romweld_impl_scan(const romweld_fs* fs, const uint8_t* table, uint32_t start, uint32_t count,
                                             const uint32_t* query, uint32_t padded, uint32_t name_size) {
    const uint8_t* region = fs->region;
    const uint8_t* record = table + start * ROMWELD_DIR_ENTRY_SIZE;
    const uint8_t* end = table + count * ROMWELD_DIR_ENTRY_SIZE;
    uint32_t key = (name_size - 1) / 4, head = padded << 8, words = padded / 4, base = fs->region_address;
    uint32_t key_word, limit;
    if (key > 0) --key;
    key_word = query[key];
    key *= 4;
    if (fs->region_size < padded) return count;
    limit = fs->region_size - padded;
    for (; record != end; record += ROMWELD_DIR_ENTRY_SIZE) {
        const uint8_t* name;
        uint32_t address, offset, diff, k;
        ROMWELD_IMPL_COUNT_SEARCH_STEP();
        /* Name length first, with the kind's directory bit and the encoding
         * masked off: any other kind or a reserved byte set fails here as it
         * would later. */
        if ((romweld_impl_word_at(record) & ~(ROMWELD_KIND_DIRECTORY | 0xFF0000u)) != head) continue;
        address = romweld_impl_word_at(record + 4);
        /* Below the region, the offset wraps beyond the limit. */
        offset = address - base;
        if (offset > limit || (address & (ROMWELD_ALIGNMENT - 1u)) != 0) continue;
        name = region + offset;
        if (romweld_impl_word_at(name + key) != key_word) continue;
        diff = 0;
        for (k = 0; k < words; ++k) diff |= romweld_impl_word_at(name + 4 * k) ^ query[k];
        if (diff == 0) return (uint32_t)(record - table) / ROMWELD_DIR_ENTRY_SIZE;
    }
    return count;
}

/* The index of the record whose stored name is the query in a table the
 * mount found in strictly increasing name order, or 0xFFFFFFFF when there is
 * none. The mount also found every name of such a table inside the region,
 * so the names are read unchecked: the name of the record at ROM address a
 * is at names + a. Word loads; the table is word aligned. */
ROMWELD_IMPL_LOOP uint32_t romweld_impl_halve(uintptr_t names, const uint8_t* table, uint32_t count,
                                              const uint32_t* query, uint32_t padded) {
    uint32_t low = 0, high = count;
    /* Words the query shares with the records just outside [low, high): every
     * record between them shares at least the fewer of the two, so the
     * comparison starts there. Names in one directory often share a long
     * beginning. */
    uint32_t same_low = 0, same_high = 0;
    while (low < high) {
        uint32_t middle = (low + high) >> 1;
        ROMWELD_IMPL_COUNT_SEARCH_STEP();
        const uint8_t* record = table + middle * ROMWELD_DIR_ENTRY_SIZE;
        uint32_t length = record[1], k = same_low < same_high ? same_low : same_high, n, a = 0, b = 0;
        const uint8_t* name = (const uint8_t*)(names + romweld_impl_word_at(record + 4));
        int order;
        n = (length < padded ? length : padded) / 4;
        for (; k < n; ++k) {
            a = query[k];
            b = romweld_impl_word_at(name + 4 * k);
            if (a != b) break;
        }
        if (k >= n) {
            /* Equal as far as the shorter goes: the shorter sorts first. */
            if (length == padded) return middle;
            order = padded < length ? -1 : 1;
        } else {
            order = romweld_impl_byte_order(a, b);
        }
        if (order < 0) {
            high = middle;
            same_high = k;
        } else {
            low = middle + 1;
            same_low = k;
        }
    }
    return 0xFFFFFFFFu;
}

/* Takes the record whose stored name matched a query free of zero bytes:
 * the name is then a sound stored name in the region, of the query's length,
 * and what remains to check is the rest of the record. Word loads. */
static inline romweld_status romweld_impl_accept(const romweld_fs* fs, const uint8_t* record, uint32_t table_address,
                                                 uint32_t name_size, romweld_entry* entry) {
    uint32_t head = romweld_impl_word_at(record), address = romweld_impl_word_at(record + 4);
    uint32_t size = romweld_impl_word_at(record + 8), length = (head >> 8) & 0xFFu;
    uint32_t name = address - fs->region_address, data = name + length, data_address = address + length;
    if ((head & ~(ROMWELD_KIND_DIRECTORY | 0xFF0000u)) != (length << 8)) return ROMWELD_BAD_KIND;
    if (name < fs->header_offset + ROMWELD_HEADER_SIZE) return ROMWELD_BEFORE_HEADER;
    if (size > fs->region_size - data) return ROMWELD_OUT_OF_BOUNDS;
    if ((head & ROMWELD_KIND_DIRECTORY) != 0 && size % ROMWELD_DIR_ENTRY_SIZE != 0) return ROMWELD_BAD_TABLE_SIZE;
    if (data_address > table_address || size > table_address - data_address) return ROMWELD_NOT_BEFORE_TABLE;
    if (!romweld_impl_record_encoding_sound(fs, head & 0xFFu, (head >> 16) & 0xFFu, fs->region + data, size, 0))
        return ROMWELD_BAD_ENCODING;
    entry->record.kind = (uint8_t)head;
    entry->record.name_length = (uint8_t)length;
    entry->record.address = address;
    entry->record.size = size;
    entry->record.timestamp = romweld_signed32(romweld_impl_word_at(record + 12));
    entry->encoding = (head >> 16) & 0xFFu;
    entry->name = (const char*)(fs->region + name);
    entry->name_size = name_size;
    entry->data = fs->region + data;
    entry->size = size;
    return ROMWELD_OK;
}

/* Lookup with word loads: the query is padded like a stored name once, then
 * compared a word at a time. */
static inline romweld_status romweld_impl_find_words(const romweld_fs* fs, const uint8_t* table, uint32_t count,
                                                     uint32_t table_address, const char* name, uint32_t name_size,
                                                     int halve, romweld_entry* entry) {
    uint32_t query[ROMWELD_MAX_PADDED_NAME_LENGTH / 4];
    uint32_t padded = romweld_padded_name_length(name_size), words = padded / 4, full = name_size / 4;
    uint32_t zeros = 0, last = 0, k, i;
    const unsigned char* bytes = (const unsigned char*)name;
    for (k = 0; k < full; ++k, bytes += 4) {
        uint32_t w =
            (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
        zeros |= romweld_impl_zero_bytes(w);
        query[k] = w;
    }
    for (i = 0; i < name_size % 4; ++i) {
        zeros |= bytes[i] == 0;
        last |= (uint32_t)bytes[i] << (8 * i);
    }
    /* The word holding the end of the name, then the padding. */
    for (; k < words; ++k) query[k] = k == full ? last : 0u;
    /* A stored name never holds a zero byte. */
    if (zeros != 0) return ROMWELD_NOT_FOUND;
    if (halve) {
        i = romweld_impl_halve((uintptr_t)fs->region - fs->region_address, table, count, query, padded);
        /* Names are unique in an ordered table: no other record holds it. */
        if (i == 0xFFFFFFFFu ||
            romweld_impl_accept(fs, table + i * ROMWELD_DIR_ENTRY_SIZE, table_address, name_size, entry) != ROMWELD_OK)
            return ROMWELD_NOT_FOUND;
        return ROMWELD_OK;
    }
    for (i = romweld_impl_scan(fs, table, 0, count, query, padded, name_size); i < count;
         i = romweld_impl_scan(fs, table, i + 1, count, query, padded, name_size)) {
        if (romweld_impl_accept(fs, table + i * ROMWELD_DIR_ENTRY_SIZE, table_address, name_size, entry) == ROMWELD_OK)
            return ROMWELD_OK;
    }
    return ROMWELD_NOT_FOUND;
}

/* Lookup with byte loads, for regions that are not word aligned: every
 * record checked, then its name compared. */
static inline romweld_status romweld_impl_find_bytes(const romweld_fs* fs, const uint8_t* table, uint32_t count,
                                                     uint32_t table_address, const char* name, uint32_t name_size,
                                                     romweld_entry* entry) {
    uint32_t i;
    for (i = 0; i < count; ++i) {
        romweld_entry found;
        uint32_t k = 0;
        romweld_status status;
        ROMWELD_IMPL_COUNT_SEARCH_STEP();
        status = romweld_impl_check_record(fs, table + i * ROMWELD_DIR_ENTRY_SIZE, table_address, &found, 0, 0);
        if (status != ROMWELD_OK || found.name_size != name_size) continue;
        while (k < name_size && found.name[k] == name[k]) ++k;
        if (k == name_size) {
            romweld_impl_copy_entry(entry, &found);
            return ROMWELD_OK;
        }
    }
    return ROMWELD_NOT_FOUND;
}

/* The first 16-byte step from offset on, up to last, whose bytes start
 * with "RW", or a value above last. The loop a mount spends its time in when
 * there is no file system. */
ROMWELD_IMPL_LOOP uint32_t romweld_impl_next_candidate(const uint8_t* bytes, uint32_t offset, uint32_t last) {
    for (; offset <= last; offset += ROMWELD_ALIGNMENT)
        if (bytes[offset] == ROMWELD_MAGIC_0 && bytes[offset + 1] == ROMWELD_MAGIC_1) break;
    return offset;
}

/* Leaves fs describing an empty region, as after any failed mount. */
static inline void romweld_impl_unmount(romweld_fs* fs, const uint8_t* region, uint32_t region_address) {
    fs->region = region;
    fs->region_size = 0;
    fs->region_address = region_address;
    fs->header_offset = 0;
    fs->root.kind = ROMWELD_KIND_DIRECTORY;
    fs->root.name_length = 0;
    fs->root.address = region_address;
    fs->root.size = 0;
    fs->root.timestamp = 0;
    fs->order = 0;
}

/* Finds one path component in a directory; halve tells that the mount
 * found its table in name order. */
static inline romweld_status romweld_impl_find_in(const romweld_fs* fs, const romweld_entry* directory,
                                                  const char* name, uint32_t name_size, int halve,
                                                  romweld_entry* entry) {
    const uint8_t* table = directory->data;
    uint32_t count, table_address;
    if (!romweld_is_directory(directory)) return ROMWELD_NOT_A_DIRECTORY;
    count = directory->size / ROMWELD_DIR_ENTRY_SIZE;
    table_address = directory->record.address + directory->record.name_length;
    if (name_size == 0 || name_size > ROMWELD_MAX_NAME_LENGTH) return ROMWELD_NOT_FOUND;
    if (romweld_impl_words_ok(fs) && ((uintptr_t)table & 3u) == 0)
        return romweld_impl_find_words(fs, table, count, table_address, name, name_size, halve, entry);
    return romweld_impl_find_bytes(fs, table, count, table_address, name, name_size, entry);
}

/* Learns the name order of a file system that has just been found. */
static inline romweld_status romweld_impl_mounted(romweld_fs* fs) {
    fs->order = romweld_impl_tables_ordered(fs);
    return ROMWELD_OK;
}

/* The calls declared at the top. */

static inline void romweld_root(const romweld_fs* fs, romweld_entry* entry) {
    uint32_t offset = 0;
    int inside = romweld_region_offset(fs, fs->root.address, fs->root.size, &offset);
    entry->record.kind = fs->root.kind;
    entry->record.name_length = fs->root.name_length;
    entry->record.address = fs->root.address;
    entry->record.size = fs->root.size;
    entry->record.timestamp = fs->root.timestamp;
    entry->encoding = ROMWELD_ENCODING_RAW;
    entry->name = "";
    entry->name_size = 0;
    entry->data = fs->region + offset;
    entry->size = inside ? fs->root.size : 0;
}

static inline romweld_status romweld_entry_at(const romweld_fs* fs, const romweld_entry* directory, uint32_t index,
                                              romweld_entry* entry) {
    uint32_t table_address;
    if (!romweld_is_directory(directory)) return ROMWELD_NOT_A_DIRECTORY;
    if (index >= romweld_entry_count(directory)) return ROMWELD_NOT_FOUND;
    table_address = directory->record.address + directory->record.name_length;
    return romweld_make_entry(fs, directory->data + index * ROMWELD_DIR_ENTRY_SIZE, table_address, entry);
}

static inline romweld_status romweld_check_header(romweld_fs* fs, uint32_t header_offset) {
    int table_failed;
    uint32_t credit = 0xFFFFFFFFu;
    romweld_status status = romweld_impl_check_candidate(fs, header_offset, 0xFFFFFFFFu, &credit, &table_failed);
    if (status != ROMWELD_OK) {
        romweld_impl_unmount(fs, fs->region, fs->region_address);
        return status;
    }
    return romweld_impl_mounted(fs);
}

static inline romweld_status romweld_check_candidate(romweld_fs* fs, uint32_t header_offset, uint32_t max_records) {
    int table_failed;
    uint32_t credit = 0xFFFFFFFFu;
    uint32_t records = max_records < ROMWELD_IMPL_CANDIDATE_RECORDS ? max_records : ROMWELD_IMPL_CANDIDATE_RECORDS;
    return romweld_impl_check_candidate(fs, header_offset, records, &credit, &table_failed);
}

static inline romweld_status romweld_mount_window(romweld_fs* fs, const void* region, uint32_t region_size,
                                                  uint32_t region_address, uint32_t start_offset, uint32_t window) {
    const uint8_t* bytes = (const uint8_t*)region;
    uint32_t offset, first, last, failed_address = 0, failed_size = 0, spent = 0;
    int failed = 0, words;
    romweld_status result = ROMWELD_NOT_FOUND;
    fs->region = bytes;
    fs->region_size = region_size;
    fs->region_address = region_address;
    fs->order = 0;
    /* Candidates lie on 16-byte boundaries of ROM addresses: word aligned
     * wherever the region allows word loads at all. */
    words = romweld_impl_words_ok(fs);
    offset = start_offset +
             ((ROMWELD_ALIGNMENT - ((region_address + start_offset) % ROMWELD_ALIGNMENT)) % ROMWELD_ALIGNMENT);
    if (offset < start_offset || offset > region_size || region_size - offset < ROMWELD_HEADER_SIZE || window == 0) {
        romweld_impl_unmount(fs, bytes, region_address);
        return ROMWELD_NOT_FOUND;
    }
    first = offset;
    last = region_size - ROMWELD_HEADER_SIZE;
    if (window - 1u < last - start_offset) last = start_offset + (window - 1u);
    for (offset = romweld_impl_next_candidate(bytes, offset, last); offset <= last;
         offset = romweld_impl_next_candidate(bytes, offset + ROMWELD_ALIGNMENT, last)) {
        const uint8_t* header = bytes + offset;
        romweld_status status;
        int table_failed;
        uint32_t credit, earned;
        /* A root table that already failed fails again for every later
         * candidate: its records can only move further out of reach. */
        if (failed && romweld_impl_load(header + 20, words) == failed_address &&
            romweld_impl_load(header + 24, words) == failed_size)
            continue;
        ROMWELD_IMPL_COUNT_MOUNT_SLOTS(2u);
        /* What root records the search may still read: its starting credit
         * and what the bytes scanned earned, less what it has read. */
        earned = ROMWELD_IMPL_CANDIDATE_CREDIT + (offset - first) / ROMWELD_IMPL_CREDIT_BYTES;
        credit = earned - spent;
        status = romweld_impl_check_candidate(fs, offset, ROMWELD_IMPL_CANDIDATE_RECORDS, &credit, &table_failed);
        spent = earned - credit;
        if (status == ROMWELD_OK) return romweld_impl_mounted(fs);
        if (status == ROMWELD_BAD_VERSION) {
            result = ROMWELD_BAD_VERSION;
        } else if (table_failed) {
            failed = 1;
            failed_address = fs->root.address;
            failed_size = fs->root.size;
        }
    }
    romweld_impl_unmount(fs, bytes, region_address);
    return result;
}

static inline romweld_status romweld_mount(romweld_fs* fs, const void* region, uint32_t region_size,
                                           uint32_t region_address, uint32_t start_offset) {
    return romweld_mount_window(fs, region, region_size, region_address, start_offset, 0xFFFFFFFFu);
}

static inline romweld_status romweld_mount_after(romweld_fs* fs, const void* program_end) {
    uintptr_t end = (uintptr_t)program_end;
    const uint8_t* cartridge = (const uint8_t*)(uintptr_t)ROMWELD_ROM_BASE;
    if (end < ROMWELD_ROM_BASE || end - ROMWELD_ROM_BASE > ROMWELD_ROM_LIMIT) {
        romweld_impl_unmount(fs, cartridge, ROMWELD_ROM_BASE);
        return ROMWELD_NOT_FOUND;
    }
    return romweld_mount_window(fs, cartridge, ROMWELD_ROM_LIMIT, ROMWELD_ROM_BASE, (uint32_t)(end - ROMWELD_ROM_BASE),
                                ROMWELD_MOUNT_WINDOW);
}

static inline romweld_status romweld_find_in(const romweld_fs* fs, const romweld_entry* directory, const char* name,
                                             uint32_t name_size, romweld_entry* entry) {
    return romweld_impl_find_in(fs, directory, name, name_size, fs->order == ROMWELD_ORDERED_ALL, entry);
}

static inline romweld_status romweld_lookup(const romweld_fs* fs, const char* path, romweld_entry* entry) {
    uint32_t depth = 0;
    romweld_root(fs, entry);
    while (*path == '/') ++path;
    while (*path != 0) {
        uint32_t length = 0;
        romweld_status status;
        int halve =
            fs->order == ROMWELD_ORDERED_ALL || (fs->order == ROMWELD_ORDERED_TOP && depth < ROMWELD_ORDER_LEVELS);
        while (path[length] != 0 && path[length] != '/') ++length;
        status = romweld_impl_find_in(fs, entry, path, length, halve, entry);
        if (status != ROMWELD_OK) return status;
        if (depth < ROMWELD_ORDER_LEVELS) ++depth;
        path += length;
        if (*path == '/') {
            if (!romweld_is_directory(entry)) return ROMWELD_NOT_A_DIRECTORY;
            while (*path == '/') ++path;
        }
    }
    return ROMWELD_OK;
}

#ifdef __cplusplus
}
#endif

/* Encoded files: their decoded size, the portable decoder and the BIOS calls. */
#include "romweld_decode.h"

#endif /* ROMWELD_FS_H */
