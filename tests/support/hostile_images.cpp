#include "support/hostile_images.h"

namespace test_support {

bytes deep_image(std::size_t levels) {
    image_builder image;
    bytes child = image.directory("a", {});
    for (std::size_t level = 1; level < levels; ++level) child = image.directory("a", {child});
    return image.finish({child});
}

bytes shared_file_image(std::size_t entries, std::size_t file_size) {
    // The stored names f0, f1, ... lie back to back, then file_size bytes.
    // File i's contents start right after its name, so they hold the names
    // of every later file and then the shared bytes: each file overlaps all
    // the others, and extracting them writes entries * file_size bytes.
    image_builder image;
    bytes names;
    for (std::size_t i = 0; i < entries; ++i) {
        bytes stored = stored_name("f" + std::to_string(i));
        names.insert(names.end(), stored.begin(), stored.end());
    }
    std::size_t names_at = image.raw(names);
    image.raw(pattern(file_size));
    std::vector<bytes> records;
    for (std::size_t i = 0; i < entries; ++i)
        records.push_back(record(0x00, 16, static_cast<std::uint32_t>(0x08000000 + names_at + 16 * i),
                                 static_cast<std::uint32_t>((entries - i - 1) * 16 + file_size), 0));
    return image.finish(records);
}

bytes shared_directory_image(std::size_t levels) {
    image_builder image;
    bytes child = image.file("leaf", pattern(16));
    for (std::size_t level = 0; level < levels; ++level) child = image.directory("x", {child, child});
    return image.finish({child});
}

bytes many_headers_image(std::size_t candidates, std::size_t records) {
    image_builder image(0);
    // The builder's own header is the first candidate; the rest follow it.
    image.raw(bytes((candidates - 1) * 32, 0));
    bytes item = image.file("f", pattern(16));
    std::vector<bytes> table(records - 1, item);
    table.push_back(record(0x40, 16, load32(item, 4), 0, 0));
    bytes result = image.finish(table);
    std::size_t table_offset = result.size() - records * 16;
    for (std::size_t i = 1; i < candidates; ++i)
        put_header(result, image.header_offset() + i * 32, table_offset, static_cast<std::uint32_t>(records * 16));
    return result;
}

namespace {

constexpr std::uint32_t BASE = 0x08000000;

void pad_to_slot(bytes& image) { image.resize((image.size() + 15) / 16 * 16, 0); }

void append(bytes& image, const bytes& data) { image.insert(image.end(), data.begin(), data.end()); }

// 15 stored names in 240 bytes: the name of length 16 * (j + 1) starts
// 16 * (14 - j) bytes in, so all of them end where the 240 bytes end.
bytes suffix_names(bool long_names) {
    bytes names;
    for (int block = 0; block < 15; ++block) {
        auto fill = static_cast<unsigned char>(long_names ? (block < 14 ? 'a' : 'z') : 'a' + block);
        bytes part(16, fill);
        if (block == 14) std::fill(part.begin() + 1, part.end(), 0);
        append(names, part);
    }
    return names;
}

// A table of 15 records, in name order, for the names at names_at, each
// followed by size bytes of data.
bytes suffix_table(std::size_t names_at, std::uint8_t kind, std::uint32_t size) {
    bytes table;
    for (int j = 14; j >= 0; --j)
        append(table, record(kind, static_cast<std::uint8_t>(16 * (j + 1)),
                             static_cast<std::uint32_t>(BASE + names_at + 16 * (14 - j)), size, 0));
    return table;
}

}  // namespace

bytes staggered_headers_image(const bytes& program, std::size_t candidates) {
    bytes image = program;
    pad_to_slot(image);
    const std::size_t headers = image.size();
    image.resize(headers + 32 * candidates, 0);
    const std::size_t name = image.size();
    append(image, stored_name(std::string(239, 'n')));
    const std::size_t pool = image.size();
    // Record j's data ends 16 * (j - 14) bytes into the pool: before the
    // table of every candidate whose 15 first records hold it, after the
    // table of the one whose last record it is.
    for (std::size_t j = 0; j < candidates + 15; ++j) {
        std::size_t end = pool + 16 * (j < 15 ? 0 : j - 14);
        append(image, record(0x00, 240, static_cast<std::uint32_t>(BASE + name),
                             static_cast<std::uint32_t>(end - name - 240), 0));
    }
    for (std::size_t i = 0; i < candidates; ++i) put_header(image, headers + 32 * i, pool + 16 * i, 16 * 16);
    return image;
}

bytes shared_names_image(const bytes& program, std::size_t size, std::size_t levels, bool long_names) {
    bytes image = program;
    pad_to_slot(image);
    const std::size_t header = image.size();
    image.resize(header + 32, 0);
    const bytes names = suffix_names(long_names);
    // The files' names, then for each level the names of its directories
    // followed by the table they share.
    std::size_t names_at = image.size();
    append(image, names);
    bytes table = suffix_table(names_at, 0x00, 0);
    for (std::size_t level = 0; level < levels; ++level) {
        names_at = image.size();
        append(image, names);
        append(image, table);
        table = suffix_table(names_at, 0x80, static_cast<std::uint32_t>(table.size()));
    }
    if (image.size() + table.size() < size) image.resize(size - table.size(), 0);
    const std::size_t root = image.size();
    append(image, table);
    put_header(image, header, root, static_cast<std::uint32_t>(table.size()));
    return image;
}

}  // namespace test_support
