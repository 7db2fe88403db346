#include "support/bios_streams.h"

#include <algorithm>

#include "support/image_builder.h"

namespace test_support {

namespace {

bytes header(std::uint8_t type, std::size_t size, std::size_t room = 0) {
    bytes out;
    out.reserve(4 + room);
    for (std::size_t value : {std::size_t{type}, size, size >> 8, size >> 16})
        out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

// The longest earlier match at distance 2 to 4096, at most 18 bytes.
std::pair<std::size_t, std::size_t> longest_match(const bytes& data, std::size_t at) {
    std::size_t best_length = 0, best_distance = 0;
    std::size_t limit = std::min<std::size_t>(18, data.size() - at);
    for (std::size_t distance = 2; distance <= 4096 && distance <= at; ++distance) {
        std::size_t length = 0;
        while (length < limit && data[at + length] == data[at + length - distance]) ++length;
        if (length > best_length) best_length = length, best_distance = distance;
    }
    return {best_length, best_distance};
}

}  // namespace

bytes lz77_stream(const bytes& data) {
    bytes out = header(LZ77, data.size());
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t flag_at = out.size();
        out.push_back(0);
        for (int block = 0; block < 8 && at < data.size(); ++block) {
            auto [length, distance] = longest_match(data, at);
            if (length >= 3) {
                out[flag_at] |= static_cast<std::uint8_t>(0x80 >> block);
                out.push_back(static_cast<std::uint8_t>(((length - 3) << 4) | ((distance - 1) >> 8)));
                out.push_back(static_cast<std::uint8_t>(distance - 1));
                at += length;
            } else {
                out.push_back(data[at++]);
            }
        }
    }
    return out;
}

bytes rle_stream(const bytes& data) {
    bytes out = header(RLE, data.size());
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t run = 1;
        while (at + run < data.size() && run < 130 && data[at + run] == data[at]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 3)));
            out.push_back(data[at]);
            at += run;
            continue;
        }
        // Bytes as they are, up to the next run of three.
        std::size_t length = 0;
        while (at + length < data.size() && length < 128 &&
               !(at + length + 2 < data.size() && data[at + length] == data[at + length + 1] &&
                 data[at + length] == data[at + length + 2]))
            ++length;
        out.push_back(static_cast<std::uint8_t>(length - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return out;
}

bytes encode_as(std::uint8_t encoding, const bytes& data) {
    if (encoding == LZ77) return lz77_stream(data);
    if (encoding == RLE) return rle_stream(data);
    return data;
}

bytes stream(std::uint8_t type, std::uint32_t declared, const bytes& body) {
    bytes out = header(type, declared, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes image_with_files(const bytes& system, const std::vector<stored_file>& files) {
    image_builder builder(system);
    std::vector<stored_file> sorted = files;
    std::sort(sorted.begin(), sorted.end(), [](const stored_file& a, const stored_file& b) { return a.name < b.name; });
    std::vector<bytes> records;
    bool encoded = false;
    for (const stored_file& file : sorted) {
        records.push_back(builder.file(file.name, file.stored));
        records.back()[2] = file.encoding;
        encoded = encoded || file.encoding != RAW;
    }
    std::size_t at = builder.header_offset();
    bytes image = builder.finish(records);
    if (encoded) image[at + 2] = 2;
    return image;
}

}  // namespace test_support
