#include "image/file_system_probe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace romweld {

namespace {

std::uint32_t run_start(const std::uint8_t* bytes, std::uint32_t n, bool (*in_run)(std::uint8_t)) {
    while (n > 0 && in_run(bytes[n - 1])) --n;
    return n;
}

// The console reads the file system in place in its 32 MiB cartridge window.
// The window is modelled with zero bytes where the image is not known yet,
// so that the reader can be handed a region of the console's own size;
// those bytes are never read as a record.
struct free_memory {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using cartridge_bytes = std::unique_ptr<std::uint8_t[], free_memory>;

cartridge_bytes cartridge_holding(const std::uint8_t* image, std::uint32_t size) {
    // calloc: the pages past the image are never touched.
    cartridge_bytes window(static_cast<std::uint8_t*>(std::calloc(ROM_LIMIT, 1)));
    if (!window) {
        if (std::new_handler handler = std::get_new_handler()) handler();
        throw std::bad_alloc();
    }
    std::memcpy(window.get(), image, size);
    return window;
}

}  // namespace

tail_padding::tail_padding(const std::uint8_t* bytes, std::uint32_t n)
    : size(n),
      zeros_from(run_start(bytes, n, [](std::uint8_t b) { return b == 0x00; })),
      ones_from(run_start(bytes, n, [](std::uint8_t b) { return b == 0xFF; })) {}

bool tail_padding::ends_at(std::uint64_t end) const {
    return end <= size && (end == size || end >= zeros_from || end >= ones_from);
}

std::uint8_t tail_padding::byte_after(std::uint64_t end) const {
    return end >= zeros_from || end == size ? 0x00 : 0xFF;
}

std::optional<padding_run> padding_beyond_scan(const std::uint8_t* image, std::uint32_t size,
                                               std::uint32_t header_offset) {
    tail_padding padding(image, size);
    std::uint32_t start = std::min(padding.zeros_from, padding.ones_from);
    if (start == size || header_offset < start || header_offset - start < CONSOLE_SCAN_WINDOW) return std::nullopt;
    return padding_run{size - start, padding.byte_after(start)};
}

std::optional<std::uint32_t> earlier_file_system(const std::uint8_t* image, std::uint32_t size,
                                                 std::uint32_t header_offset) {
    if (size > header_offset || header_offset > ROM_LIMIT) return std::nullopt;
    // A root table that ends at or before reach lies wholly before any
    // program end from which a scan reaches header_offset.
    std::uint64_t reach = header_offset > CONSOLE_SCAN_WINDOW ? header_offset - CONSOLE_SCAN_WINDOW : 0;
    tail_padding padding(image, size);
    cartridge_bytes window;
    romweld_fs fs{};
    for (std::uint32_t at = 0; at + HEADER_SIZE <= header_offset && at + 2 <= size; at += ROMWELD_ALIGNMENT) {
        if (image[at] != ROMWELD_MAGIC_0 || image[at + 1] != ROMWELD_MAGIC_1) continue;
        // The header as the console will read it, gap included.
        std::uint8_t header[HEADER_SIZE] = {};
        std::memcpy(header, image + at, std::min<std::uint32_t>(HEADER_SIZE, size - at));
        dir_entry root = romweld_decode_dir_entry(header + ROMWELD_HEADER_ROOT_OFFSET);
        // The reader refuses a root table outside the window: no need to
        // build the window to learn that.
        if (root.address < ROM_BASE) continue;
        std::uint64_t table = root.address - ROM_BASE, end = table + root.size;
        if (end > ROM_LIMIT) continue;
        // Data inside the program, whatever the reader would say of it.
        if (end <= reach && !padding.ends_at(end)) continue;
        if (!window) {
            window = cartridge_holding(image, size);
            fs.region = window.get();
            fs.region_size = ROM_LIMIT;
            fs.region_address = ROM_BASE;
        }
        auto known_records = static_cast<std::uint32_t>(table < size ? (size - table) / DIR_ENTRY_SIZE : 0);
        if (romweld_check_candidate(&fs, at, known_records) == ROMWELD_OK) return at;
    }
    return std::nullopt;
}

}  // namespace romweld
