// What the packer and the inspector both judge in the bytes of an image:
// where its trailing padding starts, and whether a console scan that is to
// find one file system would take an earlier one first. Pure functions over
// bytes in memory; every header is judged by the console reader itself
// (reader/romweld_fs.h), so the tools and the console cannot disagree.
#ifndef ROMWELD_IMAGE_FILE_SYSTEM_PROBE_H
#define ROMWELD_IMAGE_FILE_SYSTEM_PROBE_H

#include <cstdint>
#include <optional>

#include "reader/romweld_fs.h"

namespace romweld {

// Release tools pad a ROM to a cartridge size with 0x00 or with 0xFF bytes.
// The n bytes at bytes end in 0x00 bytes from zeros_from on and in 0xFF
// bytes from ones_from on (each n when they do not).
struct tail_padding {
    std::uint32_t size, zeros_from, ones_from;

    tail_padding(const std::uint8_t* bytes, std::uint32_t n);
    // True when only padding of one kind, or nothing, follows offset end.
    bool ends_at(std::uint64_t end) const;
    // The padding byte after end, for an end where ends_at holds.
    std::uint8_t byte_after(std::uint64_t end) const;
};

// How far before a file system's header a console scan that finds it may
// start: romweld_mount_after() looks this many bytes past the program's end.
inline constexpr std::uint32_t CONSOLE_SCAN_WINDOW = ROMWELD_MOUNT_WINDOW;

// The padding that ends the `size` bytes at image, when it is too long for a
// console scan from its start (where the program ends, at the latest) to
// reach a header at header_offset; nothing for shorter padding, or none.
struct padding_run {
    std::uint32_t length;
    std::uint8_t byte;  // 0x00 or 0xFF
};
std::optional<padding_run> padding_beyond_scan(const std::uint8_t* image, std::uint32_t size,
                                               std::uint32_t header_offset);

// The first header before header_offset that a console scan could take
// instead of the file system at header_offset, or nothing. The image holds
// `size` known bytes (at most header_offset), and zeros from there to
// header_offset: for the packer, the system image and the gap before the
// header it is about to write.
//
// A header counts when the reader takes it as a candidate (its fields, its
// root record and the first root records, as romweld_check_candidate()
// judges them in the 32 MiB cartridge window), with root records that are
// not wholly among the known bytes taken as sound: they will be bytes of
// the new file system. It is an earlier file system, not data inside the
// program, when its root table ends after the last CONSOLE_SCAN_WINDOW bytes
// before header_offset begin (a scan that reaches the new header may start
// there), or is followed by nothing but padding (which is never program, so
// the program ends before it). Time is linear in header_offset, with a few
// root records read per header.
std::optional<std::uint32_t> earlier_file_system(const std::uint8_t* image, std::uint32_t size,
                                                 std::uint32_t header_offset);

}  // namespace romweld

#endif  // ROMWELD_IMAGE_FILE_SYSTEM_PROBE_H
