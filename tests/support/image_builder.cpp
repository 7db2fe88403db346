/*
 * Assembles a test image byte by byte: the system image padded to 16, a reserved 32-byte header
 * slot, then items in the order they are added, each a stored name followed by file contents or a
 * table of records. file and directory return records whose address is the item's offset plus
 * 0x08000000, and table sizes count 16 bytes per record. Callers therefore build children first
 * and pass the records they get back up to the parent directory. finish comes last: it appends the
 * root table, fills the header slot and returns a copy of the image.
 */
#include "support/image_builder.h"

namespace test_support {

namespace {

constexpr std::uint32_t BASE = 0x08000000;

// Rounds the size up to a multiple of 16 with zero bytes; for example, 1000 becomes 1008 and 1008
// stays 1008.
void pad(bytes& image) { image.resize((image.size() + 15) / 16 * 16, 0); }

}  // namespace

image_builder::image_builder(std::size_t system_size) : image_builder(bytes(system_size, 0)) {}

image_builder::image_builder(const bytes& system) : image_(system) {
    pad(image_);
    header_offset_ = image_.size();
    // These 32 zero bytes stay in place until finish calls put_header to fill them.
    image_.resize(image_.size() + 32, 0);
}

bytes image_builder::file(const std::string& name, const bytes& contents, std::int32_t time) {
    std::size_t at = image_.size();
    bytes stored = stored_name(name);
    image_.insert(image_.end(), stored.begin(), stored.end());
    image_.insert(image_.end(), contents.begin(), contents.end());
    pad(image_);
    return record(0x00, static_cast<std::uint8_t>(stored.size()), static_cast<std::uint32_t>(BASE + at),
                  static_cast<std::uint32_t>(contents.size()), time);
}

bytes image_builder::directory(const std::string& name, const std::vector<bytes>& records, std::int32_t time) {
    std::size_t at = image_.size();
    bytes stored = stored_name(name);
    image_.insert(image_.end(), stored.begin(), stored.end());
    for (const bytes& r : records) image_.insert(image_.end(), r.begin(), r.end());
    // The size counts 16 bytes per record, so three records give 48.
    return record(0x80, static_cast<std::uint8_t>(stored.size()), static_cast<std::uint32_t>(BASE + at),
                  static_cast<std::uint32_t>(records.size() * 16), time);
}

std::size_t image_builder::raw(const bytes& data) {
    std::size_t at = image_.size();
    image_.insert(image_.end(), data.begin(), data.end());
    pad(image_);
    return at;
}

bytes image_builder::finish(const std::vector<bytes>& records, std::int32_t time) {
    std::size_t table = image_.size();
    for (const bytes& r : records) image_.insert(image_.end(), r.begin(), r.end());
    put_header(image_, header_offset_, table, static_cast<std::uint32_t>(records.size() * 16));
    bytes root = record(0x80, 0, static_cast<std::uint32_t>(BASE + table),
                        static_cast<std::uint32_t>(records.size() * 16), time);
    // Overwrites the second 16 bytes of the header, which hold the root record put_header wrote
    // with time 0, with a record carrying the requested time.
    std::copy(root.begin(), root.end(), image_.begin() + static_cast<std::ptrdiff_t>(header_offset_ + 16));
    return image_;
}

void put_header(bytes& image, std::size_t offset, std::size_t table_offset, std::uint32_t table_size) {
    // The first 16 header bytes are fixed; the root record appended below brings the header to 32
    // bytes.
    bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes root = record(0x80, 0, static_cast<std::uint32_t>(BASE + table_offset), table_size, 0);
    header.insert(header.end(), root.begin(), root.end());
    std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace test_support
