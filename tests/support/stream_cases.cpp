#include "support/stream_cases.h"

#include <algorithm>
#include <random>

#include "support/bios_streams.h"
#include "support/token_streams.h"

namespace test_support {

namespace {

using random = std::mt19937;

// A number from 0 to n - 1 (n > 0).
std::uint32_t below(random& rng, std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
std::uint32_t between(random& rng, std::uint32_t low, std::uint32_t high) { return low + below(rng, high - low + 1); }

// Data of the kinds games store: runs, few colours, text, repeated tiles and
// noise.
bytes sample_data(random& rng, std::uint32_t size, std::string& kind) {
    static const char* const words[] = {"the ", "level ", "tile ", "of ", "a ", "door ", "\n", "key "};
    bytes data;
    switch (below(rng, 5)) {
        case 0:
            kind = "runs";
            while (data.size() < size)
                data.insert(data.end(), between(rng, 1, 200), static_cast<std::uint8_t>(below(rng, 3)));
            break;
        case 1:
            kind = "four values";
            while (data.size() < size) data.push_back(static_cast<std::uint8_t>(below(rng, 4) * 0x11));
            break;
        case 2:
            kind = "text";
            while (data.size() < size)
                for (const char* c = words[below(rng, 8)]; *c != 0; ++c) data.push_back(static_cast<std::uint8_t>(*c));
            break;
        case 3: {
            kind = "tiles";
            bytes tile(32);
            for (auto& b : tile) b = static_cast<std::uint8_t>(rng());
            while (data.size() < size) {
                if (below(rng, 4) == 0) tile[below(rng, 32)] = static_cast<std::uint8_t>(rng());
                data.insert(data.end(), tile.begin(), tile.end());
            }
            break;
        }
        default:
            kind = "noise";
            while (data.size() < size) data.push_back(static_cast<std::uint8_t>(rng()));
    }
    data.resize(size);
    return data;
}

// Any sound LZ77 stream of size bytes, token by token: literals, and
// references at any distance to what is already decoded, from the byte just
// before (a run) to 4096 back, as long as 18 bytes, overlapping their own
// output. How often a token is a reference varies from stream to stream, so
// that some hold long stretches of literals.
bytes tokens_lz77(random& rng, std::uint32_t size) {
    lz77_writer out;
    std::uint32_t references = below(rng, 5);  // in quarters
    while (out.contents().size() < size) {
        std::uint32_t done = static_cast<std::uint32_t>(out.contents().size());
        if (done == 0 || size - done < 3 || below(rng, 4) >= references) {
            out.literal(static_cast<std::uint8_t>(below(rng, 2) ? rng() : below(rng, 4)));
            continue;
        }
        std::uint32_t far = std::min<std::uint32_t>(done, 4096);
        std::uint32_t near = std::min<std::uint32_t>(far, 4);
        out.reference(below(rng, 3) == 0 ? between(rng, 1, near) : between(rng, 1, far),
                      between(rng, 3, std::min<std::uint32_t>(18, size - done)));
    }
    return out.stream();
}

// Any sound run-length stream of size bytes: runs of 3 to 130 and stretches
// of 1 to 128 bytes as they are.
bytes tokens_rle(random& rng, std::uint32_t size) { return random_rle(rng(), size).stream(); }

// Any sound Huffman stream of size bytes whose symbols have `bits` bits: a
// tree of up to 64 leaves (so that its pairs, placed breadth first, always
// lie within the 64 pairs a node reaches), its leaves random symbol values
// (some repeated), and a random leaf for each symbol the BIOS reads. The
// tree is random, or the root and two leaves, or a chain (each inner node's
// second child the next inner node) whose codes mostly go deep, dozens of
// bits long.
bytes tokens_huffman(random& rng, std::uint32_t size, std::uint8_t type) {
    unsigned bits = type & 0x0Fu;
    std::uint32_t shape = below(rng, 8);
    const bool chain = shape == 1 || shape == 2;
    // Nodes in the order they are made, a leaf split into two: kids[i] is
    // the index of node i's first child (the second follows it), 0 for a
    // leaf.
    std::vector<std::uint32_t> kids(1, 0);
    std::vector<std::uint32_t> leaves = {0};
    for (std::uint32_t grow = shape == 0 ? 0 : below(rng, 64); grow > 0; --grow) {
        std::uint32_t last = static_cast<std::uint32_t>(leaves.size()) - 1;
        std::uint32_t pick = chain ? last : below(rng, last + 1);
        std::uint32_t node = leaves[pick];
        kids[node] = static_cast<std::uint32_t>(kids.size());
        leaves[pick] = kids[node];
        leaves.push_back(kids[node] + 1);
        kids.resize(kids.size() + 2, 0);
    }
    if (kids[0] == 0) {  // the root needs two children
        kids[0] = 1;
        kids.resize(3, 0);
    }
    // Node i's table byte: the pairs in breadth-first order of their
    // parents (the order nodes were made is not that order).
    std::vector<std::uint32_t> at(kids.size(), 0);
    at[0] = 1;
    std::uint32_t next_pair = 1;
    std::vector<std::uint32_t> queue = {0};
    for (std::size_t q = 0; q < queue.size(); ++q) {
        std::uint32_t node = queue[q];
        if (kids[node] == 0) continue;
        at[kids[node]] = 2 * next_pair;
        at[kids[node] + 1] = 2 * next_pair + 1;
        ++next_pair;
        queue.push_back(kids[node]);
        queue.push_back(kids[node] + 1);
    }
    bytes table((2 * next_pair + 3) / 4 * 4, 0);
    table[0] = static_cast<std::uint8_t>(table.size() / 2 - 1);
    for (std::uint32_t node = 0; node < kids.size(); ++node) {
        if (kids[node] == 0) {
            table[at[node]] = static_cast<std::uint8_t>(below(rng, 1u << bits));
            continue;
        }
        std::uint32_t first = kids[node];
        std::uint8_t byte = static_cast<std::uint8_t>(at[first] / 2 - at[node] / 2 - 1);
        if (kids[first] == 0) byte |= 0x80;
        if (kids[first + 1] == 0) byte |= 0x40;
        table[at[node]] = byte;
    }
    bytes out = {type, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                 static_cast<std::uint8_t>(size >> 16)};
    out.insert(out.end(), table.begin(), table.end());
    std::uint32_t unit = 0, used = 0;
    auto put = [&](std::uint32_t bit) {
        unit |= bit << (31 - used);
        if (++used == 32) {
            for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(unit >> shift));
            unit = used = 0;
        }
    };
    for (std::uint32_t symbol = 0; symbol < (size + 3) / 4 * 32 / bits; ++symbol) {
        for (std::uint32_t node = 0; kids[node] != 0;) {
            std::uint32_t bit = chain ? below(rng, 8) != 0 : below(rng, 2);
            put(bit);
            node = kids[node] + bit;
        }
    }
    while (used != 0) put(0);
    return out;
}

bytes tokens_huffman4(random& rng, std::uint32_t size) { return tokens_huffman(rng, size, HUFF4); }
bytes tokens_huffman8(random& rng, std::uint32_t size) { return tokens_huffman(rng, size, HUFF8); }
bytes chain_huffman4(const bytes& data) { return huffman_stream(HUFF4, data); }
bytes chain_huffman8(const bytes& data) { return huffman_stream(HUFF8, data); }

// Makes the first item of an LZ77 stream a reference, with nothing decoded
// before it to refer to.
bool lz77_refer_before_start(bytes& stored) {
    if (stored.size() < 7) return false;
    stored[4] |= 0x80;
    return true;
}

// One row per stream format: its type byte, a plain encoder, a generator of
// any sound stream, and (where the format has references) a way to make a
// stream refer before its start.
struct stream_format {
    std::uint8_t encoding;
    const char* name;
    bytes (*encode)(const bytes& data);
    bytes (*random_stream)(random& rng, std::uint32_t size);
    bool (*refer_before_start)(bytes& stored);
};

const stream_format formats[] = {
    {LZ77, "lz77", lz77_stream, tokens_lz77, lz77_refer_before_start},
    {RLE, "rle", rle_stream, tokens_rle, nullptr},
    {HUFF4, "huff4", chain_huffman4, tokens_huffman4, nullptr},
    {HUFF8, "huff8", chain_huffman8, tokens_huffman8, nullptr},
};

void set_declared(bytes& stored, std::uint32_t size) {
    stored[1] = static_cast<std::uint8_t>(size);
    stored[2] = static_cast<std::uint8_t>(size >> 8);
    stored[3] = static_cast<std::uint8_t>(size >> 16);
}

// Spoils a sound stream in one of the ways a stream goes wrong; says how.
std::string make_hostile(random& rng, const stream_format& format, bytes& stored) {
    std::uint32_t declared = stored[1] | stored[2] << 8 | stored[3] << 16;
    std::size_t body = stored.size() - 4;
    switch (below(rng, 7)) {
        case 0:
            if (body == 0) break;
            stored.resize(stored.size() - between(rng, 1, static_cast<std::uint32_t>(std::min<std::size_t>(body, 8))));
            return "cut short";
        case 1: {
            std::uint32_t extra = between(rng, 1, 8);
            for (std::uint32_t i = 0; i < extra; ++i) stored.push_back(static_cast<std::uint8_t>(rng()));
            return std::to_string(extra) + " bytes after the body";
        }
        case 2:
            if (declared == 0) break;
            set_declared(stored, declared - between(rng, 1, std::min<std::uint32_t>(declared, 20)));
            return "declared size too small: items past it";
        case 3: set_declared(stored, declared + between(rng, 1, 20)); return "declared size too large";
        case 4:
            set_declared(stored, below(rng, 2) ? 0xFFFFFF : static_cast<std::uint32_t>(body) * 200 + 1);
            return "declared size no body that long can hold";
        case 5:
            if (format.refer_before_start == nullptr || !format.refer_before_start(stored)) break;
            return "reference before the start";
        default: break;
    }
    if (body == 0) return "sound";
    std::uint32_t changes = between(rng, 1, 3);
    for (std::uint32_t i = 0; i < changes; ++i)
        stored[4 + below(rng, static_cast<std::uint32_t>(body))] = static_cast<std::uint8_t>(rng());
    return std::to_string(changes) + " body bytes changed";
}

std::uint32_t draw_size(random& rng, std::uint32_t max_size) {
    std::uint32_t pick = below(rng, 20), high = pick < 10 ? 64 : pick < 17 ? 400 : max_size;
    return below(rng, std::min(high, max_size) + 1);
}

}  // namespace

std::vector<stream_case> stream_cases(std::size_t count, std::uint32_t seed, std::uint32_t max_size) {
    random rng(seed);
    std::vector<stream_case> cases;
    for (std::size_t i = 0; i < count; ++i) {
        const stream_format& format = formats[i % std::size(formats)];
        std::uint32_t size = draw_size(rng, max_size);
        stream_case c{format.name, format.encoding, {}};
        if (below(rng, 2) == 0) {
            std::string kind;
            c.stored = format.encode(sample_data(rng, size, kind));
            c.what += " of " + kind;
        } else {
            c.stored = format.random_stream(rng, size);
            c.what += " drawn at random";
        }
        c.what += ", " + std::to_string(size) + " bytes";
        if (below(rng, 5) >= 2) c.what += ", " + make_hostile(rng, format, c.stored);
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace test_support
