/*
 * Builds test input for the BIOS stream formats: greedy LZ77 and run-length encoders, a Huffman
 * encoder whose tree is one chain, a builder for streams with any header, and a ROM image of named
 * files. Each encoder writes header() and then its body. encode_as picks an encoder by type.
 * image_with_files builds each record through image_builder and then patches record and image
 * bytes.
 */
#include "support/bios_streams.h"

#include <algorithm>

#include "support/image_builder.h"

namespace test_support {

namespace {

// The size is written as 24 bits, low byte first, so values above 0xFFFFFF lose their top bits.
// room only reserves space.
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
    // Distance 1 is never tried, so these streams hold no previous-byte references. The strict >
    // keeps the nearest of equally long matches.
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
        // The flag byte is reserved first and its bits are set from the top as items follow. A
        // last group of fewer than 8 items leaves its low bits clear, as exact rules require.
        std::size_t flag_at = out.size();
        out.push_back(0);
        for (int block = 0; block < 8 && at < data.size(); ++block) {
            auto [length, distance] = longest_match(data, at);
            if (length >= 3) {
                out[flag_at] |= static_cast<std::uint8_t>(0x80 >> block);
                // Length 5 at distance 300 gives 0x21 0x2B: (5 - 3) << 4 with 299 >> 8 = 1, then
                // 299's low byte.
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
        // At least one byte is always taken, since a run of three at at was handled above. 'AAB'
        // becomes 0x02 'A' 'A' 'B'.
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

namespace {

// The symbols of data, padded to a multiple of 4 bytes with zeros.
std::vector<std::uint8_t> huffman_symbols(std::uint8_t type, const bytes& data) {
    std::vector<std::uint8_t> symbols;
    // A 5-byte input becomes 8 bytes. 4-bit symbols take the low nibble first.
    for (std::size_t i = 0; i < (data.size() + 3) / 4 * 4; ++i) {
        std::uint8_t byte = i < data.size() ? data[i] : 0;
        if (type == HUFF8) {
            symbols.push_back(byte);
        } else {
            symbols.push_back(byte & 0x0F);
            symbols.push_back(byte >> 4);
        }
    }
    return symbols;
}

}  // namespace

bytes huffman_stream(std::uint8_t type, const bytes& data) {
    std::vector<std::uint8_t> symbols = huffman_symbols(type, data);
    std::vector<std::size_t> counts(256, 0);
    for (std::uint8_t symbol : symbols) ++counts[symbol];
    std::vector<std::uint8_t> chain;
    for (int s = 0; s < 256; ++s)
        if (counts[static_cast<std::size_t>(s)] != 0) chain.push_back(static_cast<std::uint8_t>(s));
    // Symbols are ordered by falling count, with equal counts in rising value. A lone symbol is
    // doubled and empty input gives {0, 0}, so there are always two leaves.
    std::stable_sort(chain.begin(), chain.end(), [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
    while (chain.size() < 2) chain.push_back(chain.empty() ? 0 : chain[0]);
    // Pair k holds chain[k] on the left and, on the right, the node whose
    // children are the next pair (offset 0), or the last symbol.
    std::size_t pairs = (chain.size() + 1) / 2 * 2;
    bytes out = header(type, data.size());
    // Three symbols A, B, C give 3, 0x80, A, 0xC0, B, C, padded to 8 bytes. The last node, whose
    // children are both symbols, is 0xC0.
    out.push_back(static_cast<std::uint8_t>(pairs - 1));
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
        if (k > 0) out.push_back(chain[k - 1]);
        out.push_back(k + 2 == chain.size() ? 0xC0 : 0x80);
    }
    out.push_back(chain[chain.size() - 2]);
    out.push_back(chain.back());
    out.resize(4 + 2 * pairs, 0);
    // Symbol k of the chain: k ones and a zero; the last, ones alone.
    std::uint32_t unit = 0;
    int used = 0;
    auto put = [&](unsigned bit) {
        // Bits fill each 32-bit unit from the top, and a full unit is written low byte first.
        unit |= bit << (31 - used);
        if (++used == 32) {
            for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(unit >> shift));
            unit = 0;
            used = 0;
        }
    };
    for (std::uint8_t symbol : symbols) {
        std::size_t k = static_cast<std::size_t>(std::find(chain.begin(), chain.end(), symbol) - chain.begin());
        for (std::size_t i = 0; i < k; ++i) put(1);
        // With chain A, B, C the codes are A 0, B 10, C 11.
        if (k + 1 < chain.size()) put(0);
    }
    while (used != 0) put(0);
    return out;
}

bytes encode_as(std::uint8_t encoding, const bytes& data) {
    if (encoding == LZ77) return lz77_stream(data);
    if (encoding == RLE) return rle_stream(data);
    if (encoding == HUFF4 || encoding == HUFF8) return huffman_stream(encoding, data);
    // Any other encoding returns the data unchanged.
    return data;
}

bytes stream(std::uint8_t type, std::uint32_t declared, const bytes& body) {
    // declared need not match the body, so tests can build streams with wrong sizes.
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
    // The image's byte becomes 2 only when some file is not RAW.
    if (encoded) image[at + 2] = 2;
    return image;
}

}  // namespace test_support
