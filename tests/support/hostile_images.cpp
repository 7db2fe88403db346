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

}  // namespace test_support
