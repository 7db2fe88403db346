// libFuzzer target: any bytes as an image, through the checker, the mount,
// the walk and path lookups. Nothing may read outside the input, crash or
// loop; every byte the reader hands out must lie inside the input. The
// quick search (halving tables the mount found in name order) must answer
// every lookup as the record-by-record search does: on the input as it is,
// and on a copy with every table it reaches sorted by name, so that the
// halving is reached on most inputs that hold a file system at all. Every
// file the walk reaches is decoded (romweld_check_stream, and romweld_decode
// at every capacity edge) and its answers compared with the tests' reference
// decoder.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inspect/image_walk.h"
#include "support/stream_oracle.h"

namespace {

void touch(const std::uint8_t* data, std::uint32_t size, const std::vector<std::uint8_t>& image) {
    if (size == 0) return;
    // Out-of-range pointers are caught here even when they stay in the heap.
    if (data < image.data() || data + size > image.data() + image.size()) __builtin_trap();
    volatile std::uint8_t sink = 0;
    for (std::uint32_t i = 0; i < size; ++i) sink = static_cast<std::uint8_t>(sink ^ data[i]);
}

// The decoder's answers for a file must be the reference decoder's.
void cross_check_decoder(const romweld_fs& fs, const romweld_entry& file) {
    std::string problem = test_support::compare_with_reference(fs, file);
    if (problem.empty()) return;
    std::fprintf(stderr, "decoder and reference disagree: %s\n", problem.c_str());
    __builtin_trap();
}

// Escaped names must hold no byte a terminal acts on.
void check_escaped(const std::string& name) {
    for (const std::string& text : {romweld::escape_for_terminal(name), romweld::escape_for_json(name)})
        for (unsigned char c : text)
            if (c < 0x20 || c == 0x7F) __builtin_trap();
}

// Stored names compare as the reader orders them: bytes, then the shorter
// first. A record whose name is not in the image sorts first.
std::string stored_name_at(const std::vector<std::uint8_t>& image, const std::uint8_t* record) {
    std::uint32_t address = romweld_load32(record + 4), length = record[1];
    if (address < ROMWELD_ROM_BASE || address - ROMWELD_ROM_BASE > image.size() ||
        length > image.size() - (address - ROMWELD_ROM_BASE))
        return std::string();
    return std::string(reinterpret_cast<const char*>(image.data() + (address - ROMWELD_ROM_BASE)), length);
}

// Visits the directories below the root depth first through the reader,
// at most limit entries: each table's place in the image, and every path.
struct tree_survey {
    std::vector<std::pair<std::size_t, std::size_t>> tables;  // offset, size
    std::vector<std::string> paths;
};

tree_survey survey_tree(const romweld_fs& fs, const std::vector<std::uint8_t>& image, std::size_t limit) {
    tree_survey survey;
    struct frame {
        romweld_entry directory;
        std::string path;
    };
    std::vector<frame> stack(1);
    romweld_root(&fs, &stack[0].directory);
    while (!stack.empty() && survey.paths.size() < limit) {
        frame top = stack.back();
        stack.pop_back();
        if (top.directory.size > 0)
            survey.tables.emplace_back(static_cast<std::size_t>(top.directory.data - image.data()), top.directory.size);
        for (std::uint32_t i = 0; i < romweld_entry_count(&top.directory) && survey.paths.size() < limit; ++i) {
            romweld_entry entry;
            if (romweld_entry_at(&fs, &top.directory, i, &entry) != ROMWELD_OK) continue;
            std::string path = top.path.empty() ? std::string(entry.name) : top.path + "/" + entry.name;
            survey.paths.push_back(path);
            if (romweld_is_directory(&entry) && stack.size() < 64) stack.push_back({entry, path});
        }
    }
    return survey;
}

// Lookups that hit, that miss just beside a name, and that go too far.
std::vector<std::string> queries_for(const std::vector<std::string>& paths) {
    std::vector<std::string> queries = {
        "a",     "a.txt",     "d/b",   "d",      "d/",   "b", "music/title.txt", "levels/world1/1-1.lvl",
        "x/y/z", "hello.txt", "empty", "levels", "music"};
    for (const std::string& path : paths) {
        queries.push_back(path);
        queries.push_back(path.substr(0, path.size() - 1));
        std::string bumped = path;
        bumped.back() = static_cast<char>(bumped.back() + 1);
        queries.push_back(bumped);
    }
    return queries;
}

// Every lookup through quick (its order learnt by the mount) against the
// same region searched record by record.
void compare_with_linear(const romweld_fs& quick, const std::vector<std::uint8_t>& image,
                         const std::vector<std::string>& queries) {
    romweld_fs linear = quick;
    linear.order = 0;
    for (const std::string& query : queries) {
        romweld_entry a, b;
        romweld_status status = romweld_lookup(&quick, query.c_str(), &a);
        if (status != romweld_lookup(&linear, query.c_str(), &b)) __builtin_trap();
        if (status != ROMWELD_OK) continue;
        touch(a.data, a.size, image);
        if (a.data != b.data || a.record.address != b.record.address || a.size != b.size) __builtin_trap();
    }
}

// The image with every table the reader reaches sorted by stored name.
std::vector<std::uint8_t> with_sorted_tables(const std::vector<std::uint8_t>& image, const tree_survey& survey) {
    std::vector<std::uint8_t> sorted = image;
    for (const auto& [offset, size] : survey.tables) {
        std::vector<std::array<std::uint8_t, 16>> records(size / 16);
        for (std::size_t i = 0; i < records.size(); ++i)
            std::copy_n(sorted.begin() + static_cast<std::ptrdiff_t>(offset + 16 * i), 16, records[i].begin());
        std::stable_sort(records.begin(), records.end(), [&](const auto& x, const auto& y) {
            return stored_name_at(sorted, x.data()) < stored_name_at(sorted, y.data());
        });
        for (std::size_t i = 0; i < records.size(); ++i)
            std::copy(records[i].begin(), records[i].end(),
                      sorted.begin() + static_cast<std::ptrdiff_t>(offset + 16 * i));
    }
    return sorted;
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
        if (!romweld_is_directory(&entry)) cross_check_decoder(fs, entry);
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
    for (const char* path : {"a", "a.txt", "d/b", "d", "d/", "b", "music/title.txt", "levels/world1/1-1.lvl", "x/y/z",
                             "hello.txt", "empty", "levels", "music"}) {
        romweld_entry entry, other;
        romweld_status status = romweld_lookup(&fs, path, &entry);
        if (status != romweld_lookup(&slow, path, &other)) __builtin_trap();
        if (status != ROMWELD_OK) continue;
        touch(entry.data, entry.size, image);
        if (entry.data - image.data() != other.data - (shifted.data() + 1)) __builtin_trap();
    }

    // The quick search, on the input and on the input with sorted tables.
    tree_survey survey = survey_tree(fs, image, 32);
    std::vector<std::string> queries = queries_for(survey.paths);
    romweld_fs learnt = fs;
    if (romweld_check_header(&learnt, fs.header_offset) == ROMWELD_OK) compare_with_linear(learnt, image, queries);
    std::vector<std::uint8_t> sorted = with_sorted_tables(image, survey);
    romweld_fs quick = fs;
    quick.region = sorted.data();
    if (romweld_check_header(&quick, fs.header_offset) == ROMWELD_OK) compare_with_linear(quick, sorted, queries);
    return 0;
}
