// libFuzzer target: any bytes as an image, through the checker, the mount,
// the walk and path lookups. Nothing may read outside the input, crash or
// loop; every byte the reader hands out must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "inspect/image_walk.h"

namespace {

void touch(const std::uint8_t* data, std::uint32_t size, const std::vector<std::uint8_t>& image) {
    if (size == 0) return;
    // Out-of-range pointers are caught here even when they stay in the heap.
    if (data < image.data() || data + size > image.data() + image.size()) __builtin_trap();
    volatile std::uint8_t sink = 0;
    for (std::uint32_t i = 0; i < size; ++i) sink = static_cast<std::uint8_t>(sink ^ data[i]);
}

// Escaped names must hold no byte a terminal acts on.
void check_escaped(const std::string& name) {
    for (const std::string& text : {romweld::escape_for_terminal(name), romweld::escape_for_json(name)})
        for (unsigned char c : text)
            if (c < 0x20 || c == 0x7F) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    romweld::check_image(image);
    // The index of root tables must judge every header as reading each
    // record does.
    romweld::file_system_survey indexed = romweld::survey_file_systems(image, 0);
    romweld::file_system_survey direct = romweld::survey_file_systems(image, UINT64_MAX);
    if (indexed.headers != direct.headers || indexed.ending != direct.ending) __builtin_trap();
    romweld_fs fs;
    if (!romweld::mount_image(image, fs)) return 0;
    romweld_entry root;
    romweld_root(&fs, &root);
    touch(root.data, root.size, image);
    romweld::walk_tree(fs, root, "", [&](const romweld_entry& entry, const std::string&, bool) {
        touch(entry.data, entry.size, image);
        touch(reinterpret_cast<const std::uint8_t*>(entry.name), entry.name_size + 1, image);
        check_escaped(std::string(entry.name, entry.name_size));
    });
    // The same bytes on a misaligned address are read with byte loads and
    // searched record by record: every lookup must answer the same.
    std::vector<std::uint8_t> shifted(image.size() + 1);
    std::copy(image.begin(), image.end(), shifted.begin() + 1);
    romweld_fs slow;
    if (romweld_mount(&slow, shifted.data() + 1, static_cast<std::uint32_t>(image.size()), ROMWELD_ROM_BASE,
                      fs.header_offset) != ROMWELD_OK ||
        slow.header_offset != fs.header_offset) {
        slow = fs;
        slow.region = shifted.data() + 1;
        slow.order = 0;
    }
    for (const char* path : {"a", "a.txt", "d/b", "d", "d/", "b", "music/title.txt", "levels/world1/1-1.lvl",
                             "x/y/z", "hello.txt", "empty", "levels", "music"}) {
        romweld_entry entry, other;
        romweld_status status = romweld_lookup(&fs, path, &entry);
        if (status != romweld_lookup(&slow, path, &other)) __builtin_trap();
        if (status != ROMWELD_OK) continue;
        touch(entry.data, entry.size, image);
        if (entry.data - image.data() != other.data - (shifted.data() + 1)) __builtin_trap();
    }
    return 0;
}
