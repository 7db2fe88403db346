/*
 * Rearranges the 16-byte records of a directory table and, recursively, of every child table they
 * point to, writing them back in the chosen order. The root table's address and size come from the
 * header. Names are read through the address each record holds. One generator is seeded once and
 * shared by the whole traversal, so a shuffle depends on both the seed and the order in which the
 * tables are visited.
 */
#include "table-order/table_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace image_tools {

namespace {

constexpr std::uint32_t BASE = 0x08000000;

// Reads a little-endian 32-bit word and throws if it would pass the end of the image.
std::uint32_t load(const std::vector<unsigned char>& image, std::uint32_t at) {
    if (at + 4 > image.size()) throw std::runtime_error("reorder_tables: record outside the image");
    return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (std::uint32_t{image[at + 3]} << 24);
}

using record = std::array<unsigned char, 16>;

std::string name_of(const std::vector<unsigned char>& image, const record& r) {
    // Bytes 4 to 7 hold the name's ROM address and byte 1 its length.
    std::uint32_t at = (r[4] | (r[5] << 8) | (r[6] << 16) | (std::uint32_t{r[7]} << 24)) - BASE;
    if (at + r[1] > image.size()) throw std::runtime_error("reorder_tables: name outside the image");
    return std::string(reinterpret_cast<const char*>(image.data() + at), r[1]);
}

void reorder(std::vector<unsigned char>& image, std::uint32_t table, std::uint32_t size, table_order order,
             std::mt19937& random) {
    if (table + size > image.size()) throw std::runtime_error("reorder_tables: table outside the image");
    // Only whole 16-byte records are moved; any remainder of size is left alone.
    std::vector<record> records(size / 16);
    for (std::size_t i = 0; i < records.size(); ++i) std::memcpy(records[i].data(), &image[table + 16 * i], 16);
    // Stored names are zero padded, so comparing them as unsigned bytes
    // orders the names, a prefix first.
    auto by_name = [&](const record& a, const record& b) {
        std::string x = name_of(image, a), y = name_of(image, b);
        // The common prefix decides first. If it is equal, the shorter name sorts first.
        return std::memcmp(x.data(), y.data(), std::min(x.size(), y.size())) < 0 ||
               (std::memcmp(x.data(), y.data(), std::min(x.size(), y.size())) == 0 && x.size() < y.size());
    };
    switch (order) {
        case table_order::by_name: std::sort(records.begin(), records.end(), by_name); break;
        case table_order::reversed:
            std::sort(records.begin(), records.end(), by_name);
            std::reverse(records.begin(), records.end());
            break;
        case table_order::shuffled: std::shuffle(records.begin(), records.end(), random); break;
    }
    // The records are written back before the recursion, so a child table is read only after its
    // parent is final.
    for (std::size_t i = 0; i < records.size(); ++i) std::memcpy(&image[table + 16 * i], records[i].data(), 16);
    for (const record& r : records) {
        // A record whose first byte is 0x80 has a child table stored right after its name, and
        // bytes 8 to 11 give that table's size.
        if (r[0] != 0x80) continue;
        std::uint32_t name = (r[4] | (r[5] << 8) | (r[6] << 16) | (std::uint32_t{r[7]} << 24)) - BASE;
        std::uint32_t child_size = r[8] | (r[9] << 8) | (r[10] << 16) | (std::uint32_t{r[11]} << 24);
        reorder(image, name + r[1], child_size, order, random);
    }
}

}  // namespace

void reorder_tables(std::vector<unsigned char>& image, std::uint32_t header_offset, table_order order,
                    std::uint32_t seed) {
    std::mt19937 random(seed);
    // The header holds the root table's ROM address at offset 20 and its size at offset 24.
    reorder(image, load(image, header_offset + 20) - BASE, load(image, header_offset + 24), order, random);
}

}  // namespace image_tools
