/* A second file that calls romweld_decode, linked with freestanding_check.c:
 * the program must hold one copy of the console's decoders, not one per
 * file. */
#include "romweld_fs.h"

uint32_t decode_again(const romweld_fs* fs, const romweld_entry* entry, void* dst, uint32_t capacity);

uint32_t decode_again(const romweld_fs* fs, const romweld_entry* entry, void* dst, uint32_t capacity) {
    return (uint32_t)romweld_decode(fs, entry, dst, capacity);
}
