// Lays out images item by item as the packer does, but with any tree shape,
// any sharing and any name: the hostile images the readers must survive.
#ifndef ROMWELD_TESTS_SUPPORT_IMAGE_BUILDER_H
#define ROMWELD_TESTS_SUPPORT_IMAGE_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture_tree.h"

namespace test_support {

class image_builder {
public:
    // A system image of system_size zero bytes, then room for the header.
    explicit image_builder(std::size_t system_size = 16);
    // The given system image, then room for the header.
    explicit image_builder(const bytes& system);

    // Appends a file item (stored name, contents, padding); returns its record.
    bytes file(const std::string& name, const bytes& contents, std::int32_t time = 0);
    // Appends a directory item (stored name, table of the given records).
    bytes directory(const std::string& name, const std::vector<bytes>& records, std::int32_t time = 0);
    // Appends raw bytes, padded to 16; returns their offset.
    std::size_t raw(const bytes& data);
    // Appends the root table, fills the header in; returns the whole image.
    bytes finish(const std::vector<bytes>& records, std::int32_t time = 0);

    std::size_t header_offset() const { return header_offset_; }
    std::size_t size() const { return image_.size(); }

private:
    std::size_t header_offset_;
    bytes image_;
};

// Fills a 32-byte header at offset whose root table is at table_offset.
void put_header(bytes& image, std::size_t offset, std::size_t table_offset, std::uint32_t table_size);

}  // namespace test_support

#endif
