// Rearranges the records of every directory table of an image in place.
// Any order is a valid image (records point at their items by address), so
// this turns an image romweld wrote into the ones other packers, or romweld
// before it sorted, would have written. Used by the reader's tests and by
// the console benchmark, so it needs nothing of either.
#ifndef ROMWELD_TOOLS_TABLE_ORDER_H
#define ROMWELD_TOOLS_TABLE_ORDER_H

#include <cstdint>
#include <vector>

namespace image_tools {

enum class table_order {
    by_name,   // byte order of the names, as romweld writes
    reversed,  // the reverse of the byte order
    shuffled,  // a fixed pseudo-random order for each table
};

// Reorders the tables below the header at header_offset (the image starts at
// ROM address 0x08000000). Only the records move; names and data stay.
void reorder_tables(std::vector<unsigned char>& image, std::uint32_t header_offset, table_order order,
                    std::uint32_t seed = 1);

}  // namespace image_tools

#endif
