// The LZ77 and run-length encoders: every stream decodes (with the tests'
// own decoder) to its input, never refers to the byte just before, and is
// exactly as short as the shortest stream the format allows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compress/bios_stream.h"
#include "compress/compression.h"
#include "compress/lz77_encoder.h"
#include "compress/rle_encoder.h"
#include "support/bios_stream_reference.h"
#include "support/random_bytes.h"

namespace romweld {
namespace {

using data_bytes = std::vector<std::uint8_t>;

using test_support::random_bytes;

data_bytes text(const std::string& s) { return data_bytes(s.begin(), s.end()); }

data_bytes concat(std::initializer_list<data_bytes> parts) {
    data_bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

data_bytes run(std::size_t n, std::uint8_t value) { return data_bytes(n, value); }

// A sheet of 32-byte tiles drawn from a few four-colour tiles and blank
// ones, long enough that repeats fall both inside and beyond the 4096-byte
// window.
data_bytes tile_sheet(std::size_t tiles, unsigned seed) {
    std::vector<data_bytes> kinds = {run(32, 0), random_bytes(32, seed, 4), random_bytes(32, seed + 1, 4),
                                     concat({run(20, 0x11), random_bytes(12, seed + 2, 2)})};
    std::mt19937 generator(seed);
    data_bytes out;
    for (std::size_t i = 0; i < tiles; ++i) {
        std::size_t pick = generator() % 8;
        out = concat(
            {out, pick < kinds.size() ? kinds[pick] : random_bytes(32, seed + 10 + static_cast<unsigned>(i), 4)});
    }
    return out;
}

// The same three bytes before a counter that wraps: the positions that share
// a prefix arrive in sorted order and then start over, the order that makes
// a search tree deepest.
data_bytes wrapping_counter(std::size_t groups, std::size_t period) {
    data_bytes out;
    for (std::size_t i = 0; i < groups; ++i) out = concat({out, text("AAA"), {static_cast<std::uint8_t>(i % period)}});
    return out;
}

struct awkward_input {
    const char* name;
    data_bytes data;
};

// Inputs at the edges of both formats: nothing, too short for a match or a
// run, runs at and past the longest run, matches at and past the longest
// match and the farthest distance, literal blocks at and past their limit.
std::vector<awkward_input> awkward_inputs() {
    data_bytes block = random_bytes(4096, 1);
    data_bytes head = random_bytes(40, 2);
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x41, 0x41}},
        {"three equal bytes", run(3, 0x41)},
        {"three bytes", {1, 2, 3}},
        {"run of 130", run(130, 7)},
        {"run of 131", run(131, 7)},
        {"run of 260", run(260, 0)},
        {"run of 5000", run(5000, 0xFF)},
        {"two runs", concat({run(131, 1), run(2, 2), run(133, 1)})},
        {"literals, then a run of 131", concat({text("XY"), run(131, 'a')})},
        {"alternating pair", concat({text("ab"), text("abababababababababababababababababababab")})},
        {"repeat at distance 4096", concat({block, data_bytes(block.begin(), block.begin() + 18)})},
        {"repeat at distance 4097", concat({block, random_bytes(1, 3), data_bytes(block.begin(), block.begin() + 18)})},
        {"18-byte match", concat({head, data_bytes(head.begin(), head.begin() + 18), random_bytes(5, 4)})},
        {"19-byte match", concat({head, data_bytes(head.begin(), head.begin() + 19), random_bytes(5, 4)})},
        {"36-byte match", concat({head, data_bytes(head.begin(), head.begin() + 36)})},
        {"128 literals", random_bytes(128, 5)},
        {"129 literals", random_bytes(129, 6)},
        {"incompressible", random_bytes(3000, 7)},
        {"text", text("It was the best of times, it was the worst of times, it was the age of wisdom, "
                      "it was the age of foolishness, it was the epoch of belief.")},
        {"four colours", random_bytes(2000, 8, 4)},
        {"tiles over three windows", tile_sheet(400, 9)},
        {"wrapping counter", wrapping_counter(2500, 250)},
    };
}

void expect_round_trip(const data_bytes& input, const data_bytes& stream, std::uint8_t type, const char* name) {
    ASSERT_GE(stream.size(), STREAM_HEADER_SIZE) << name;
    EXPECT_EQ(stream[0], type) << name;
    test_support::decoded_stream decoded = test_support::decode_bios_stream(stream);
    EXPECT_EQ(decoded.fault, "") << name;
    EXPECT_EQ(decoded.bytes, input) << name;
    EXPECT_EQ(decoded.previous_byte_references, 0u) << name;
}

TEST(Encoders, LZ77RoundTripsAtTheOptimum) {
    for (const auto& [name, data] : awkward_inputs()) {
        data_bytes stream = *encode_lz77(data);
        expect_round_trip(data, stream, LZ77_STREAM_TYPE, name);
        EXPECT_EQ(stream.size(), test_support::smallest_lz77_stream(data)) << name;
        EXPECT_FALSE(lz77_stream_at_least(data, stream.size() + 1)) << name;
    }
}

TEST(Encoders, RLERoundTripsAtTheOptimum) {
    for (const auto& [name, data] : awkward_inputs()) {
        data_bytes stream = *encode_rle(data);
        expect_round_trip(data, stream, RLE_STREAM_TYPE, name);
        EXPECT_EQ(stream.size(), test_support::smallest_rle_stream(data)) << name;
        EXPECT_LE(rle_stream_lower_bound(data), stream.size()) << name;
    }
}

// Many small inputs over few symbols, where parses differ most: each stream
// is checked against the brute-force optimum.
TEST(Encoders, SmallInputsAtTheOptimum) {
    for (unsigned seed = 0; seed < 300; ++seed) {
        std::size_t size = seed % 97 * 3;
        int alphabet = 1 + static_cast<int>(seed % 4);
        data_bytes data = random_bytes(size, seed + 100, alphabet);
        // Runs spliced in, so both formats meet runs of every length.
        if (seed % 3 == 0) data.insert(data.begin() + static_cast<long>(size / 2), seed % 140, 0x55);
        std::string name = "seed " + std::to_string(seed);
        data_bytes lz77 = *encode_lz77(data);
        data_bytes rle = *encode_rle(data);
        expect_round_trip(data, lz77, LZ77_STREAM_TYPE, name.c_str());
        expect_round_trip(data, rle, RLE_STREAM_TYPE, name.c_str());
        EXPECT_EQ(lz77.size(), test_support::smallest_lz77_stream(data)) << name;
        EXPECT_FALSE(lz77_stream_at_least(data, lz77.size() + 1)) << name;
        EXPECT_EQ(rle.size(), test_support::smallest_rle_stream(data)) << name;
        EXPECT_LE(rle_stream_lower_bound(data), rle.size()) << name;
    }
}

// What auto relies on to store noise as it is without encoding it: the
// quick pass must see that no LZ77 stream of it comes under its size.
TEST(Encoders, NoiseIsShownLongerWithoutEncoding) {
    for (std::size_t size : {std::size_t{200}, std::size_t{3000}, std::size_t{20000}}) {
        data_bytes noise = random_bytes(size, 12);
        EXPECT_TRUE(lz77_stream_at_least(noise, noise.size())) << size;
        EXPECT_GE(encode_lz77(noise)->size(), noise.size()) << size;
    }
    // Text repeats too much for that.
    data_bytes prose = text("the cat sat on the mat, the cat sat on the hat, the cat sat on the bat");
    EXPECT_FALSE(lz77_stream_at_least(prose, prose.size()));
}

TEST(Encoders, HeaderCarriesTheDecodedSize) {
    data_bytes data = run(0x012345, 9);
    for (const data_bytes& stream : {*encode_lz77(data), *encode_rle(data)}) {
        EXPECT_EQ(stream[1], 0x45);
        EXPECT_EQ(stream[2], 0x23);
        EXPECT_EQ(stream[3], 0x01);
    }
}

TEST(Encoders, RefuseInputsTooLargeForAStream) {
    data_bytes largest = run(MAX_STREAM_DECODED_SIZE, 0);
    EXPECT_TRUE(encode_rle(largest).has_value());
    data_bytes too_large = run(MAX_STREAM_DECODED_SIZE + 1, 0);
    EXPECT_FALSE(encode_lz77(too_large).has_value());
    EXPECT_FALSE(encode_rle(too_large).has_value());
    EXPECT_FALSE(store_contents(compression_method::lz77, too_large).has_value());
    EXPECT_FALSE(store_contents(compression_method::rle, too_large).has_value());
    std::optional<stored_contents> automatic = store_contents(compression_method::automatic, too_large);
    ASSERT_TRUE(automatic.has_value());
    EXPECT_EQ(automatic->encoding, 0);
    EXPECT_TRUE(automatic->stream.empty());
}

TEST(Encoders, SameInputSameStream) {
    data_bytes data = concat({random_bytes(5000, 11, 3), run(300, 1), random_bytes(5000, 11, 3)});
    EXPECT_EQ(*encode_lz77(data), *encode_lz77(data));
    EXPECT_EQ(*encode_rle(data), *encode_rle(data));
}

}  // namespace
}  // namespace romweld
