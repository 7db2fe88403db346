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
