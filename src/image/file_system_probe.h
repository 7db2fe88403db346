// Recognises an image that already carries a file system at its end, so that
// romweld never packs a second one behind it: the console, scanning from the
// end of its program, would find the old one first.
#ifndef ROMWELD_IMAGE_FILE_SYSTEM_PROBE_H
#define ROMWELD_IMAGE_FILE_SYSTEM_PROBE_H

#include <cstdint>
#include <cstdio>

namespace romweld {

// Reads the open file of `size` bytes from its start to its end and returns true when it
// ends with a complete file system: a header on a 16-byte boundary whose root
// record is sound and whose root table ends at the end of the file, or is
// followed only by padding (all 0x00 or all 0xFF bytes, as release tools pad
// a ROM). The file is left positioned at its start. A read that fails ends
// the run with a report naming `name`.
bool ends_with_file_system(std::FILE* file, std::uint64_t size, const char* name);

}  // namespace romweld

#endif  // ROMWELD_IMAGE_FILE_SYSTEM_PROBE_H
