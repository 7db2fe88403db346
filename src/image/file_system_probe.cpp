#include "image/file_system_probe.h"

#include <cstdint>

#include "cli/messages.h"
#include "image/image_format.h"

namespace romweld {

namespace {

// Whether a root record, found in the header at header_offset, describes a
// table that lies behind the header; returns the table's end offset in end.
bool root_table_end(const unsigned char* root_bytes, std::uint64_t header_offset, std::uint64_t& end) {
    if (root_bytes[2] != 0 || root_bytes[3] != 0) return false;
    dir_entry root = romweld_decode_dir_entry(root_bytes);
    if (root.kind != KIND_DIRECTORY || root.name_length != 0) return false;
    if (root.address % ROMWELD_ALIGNMENT != 0 || root.size % DIR_ENTRY_SIZE != 0) return false;
    if (root.address < ROM_BASE) return false;
    std::uint64_t table = root.address - ROM_BASE;
    if (table < header_offset + HEADER_SIZE) return false;
    end = table + root.size;
    return true;
}

// One past the last byte of the chunk at offset that differs from pad, or
// previous when every byte equals pad. Scans backwards: in a program the last
// byte already differs.
std::uint64_t after_last_other(const unsigned char* chunk, std::size_t n, unsigned char pad,
                               std::uint64_t offset, std::uint64_t previous) {
    for (std::size_t i = n; i > 0; --i)
        if (chunk[i - 1] != pad) return offset + i;
    return previous;
}

}  // namespace

bool ends_with_file_system(std::FILE* file, std::uint64_t size, const char* name) {
    // The file is read as a run of 16-byte blocks; a header is two of them,
    // the constants and then the root record. Only the furthest table end of
    // any header matters: the later a table ends, the shorter the tail that
    // must be padding.
    static unsigned char buffer[64 * 1024];
    std::uint64_t offset = 0;
    bool pending_header = false;  // the previous block held the constants
    bool found = false;
    std::uint64_t furthest_end = 0;
    // One past the last byte that is not 0x00, and not 0xFF.
    std::uint64_t after_non_zero = 0, after_non_ff = 0;
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        if (n < sizeof buffer && std::ferror(file)) report_system_error(name);
        after_non_zero = after_last_other(buffer, n, 0x00, offset, after_non_zero);
        after_non_ff = after_last_other(buffer, n, 0xFF, offset, after_non_ff);
        // The buffer's size is a multiple of 16, so blocks never straddle
        // two reads; a short last block cannot hold a header.
        for (std::size_t at = 0; at + ROMWELD_ALIGNMENT <= n; at += ROMWELD_ALIGNMENT) {
            std::uint64_t end = 0;
            if (pending_header && root_table_end(buffer + at, offset + at - ROMWELD_ALIGNMENT, end) &&
                end <= size) {
                if (!found || end > furthest_end) furthest_end = end;
                found = true;
            }
            pending_header = buffer[at] == ROMWELD_MAGIC_0 && romweld_header_fields_valid(buffer + at);
        }
        offset += n;
        if (n < sizeof buffer) break;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) report_system_error(name);
    return found && furthest_end <= offset && (furthest_end >= after_non_zero || furthest_end >= after_non_ff);
}

}  // namespace romweld
