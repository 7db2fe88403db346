// The -z rules (reading and first-match choice) and how each method stores
// a file's bytes, ties included.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "compress/bios_stream.h"
#include "compress/compression.h"
#include "compress/compression_rule.h"
#include "compress/huffman_encoder.h"
#include "compress/lz77_encoder.h"
#include "compress/rle_encoder.h"
#include "support/bios_stream_reference.h"

namespace romweld {
namespace {

using data_bytes = std::vector<std::uint8_t>;

data_bytes text(const std::string& s) { return data_bytes(s.begin(), s.end()); }

TEST(CompressionRules, ReadsEachMethodAndKeepsThePattern) {
    struct case_t {
        const char* text;
        compression_method method;
        const char* pattern;
    };
    const case_t cases[] = {
        {"lz77:gfx/**", compression_method::lz77, "gfx/**"},
        {"rle:**/*.map", compression_method::rle, "**/*.map"},
        {"auto:**", compression_method::automatic, "**"},
        {"huff4:gfx/*.4bpp", compression_method::huffman4, "gfx/*.4bpp"},
        {"huff8:music/**", compression_method::huffman8, "music/**"},
        {"none:music/*.raw", compression_method::none, "music/*.raw"},
        // Only the first ':' separates: the pattern may hold more.
        {"auto:a:b", compression_method::automatic, "a:b"},
    };
    for (const case_t& c : cases) {
        compression_rule rule;
        EXPECT_EQ(parse_compression_rule(c.text, rule), "") << c.text;
        EXPECT_EQ(rule.method, c.method) << c.text;
        EXPECT_EQ(rule.pattern, c.pattern) << c.text;
    }
}

TEST(CompressionRules, MalformedRulesSayWhy) {
    struct case_t {
        const char* text;
        const char* reason;
    };
    const case_t cases[] = {
        {"lz77", "no ':' between the method and the pattern"},
        {"", "no ':' between the method and the pattern"},
        {"zip:**", "unknown method 'zip' (lz77, rle, huff4, huff8, auto or none)"},
        {"LZ77:**", "unknown method 'LZ77' (lz77, rle, huff4, huff8, auto or none)"},
        {":**", "unknown method '' (lz77, rle, huff4, huff8, auto or none)"},
        {"lz77:", "empty pattern"},
        {"rle:a/[b", "'[' without a closing ']'"},
        {"auto:/abs", "empty component (a '/' at the start or the end, or two together)"},
    };
    for (const case_t& c : cases) {
        compression_rule rule{compression_method::rle, "untouched"};
        EXPECT_EQ(parse_compression_rule(c.text, rule), c.reason) << c.text;
        EXPECT_EQ(rule.pattern, "untouched") << c.text;
    }
}

std::vector<compression_rule> rules_from(std::initializer_list<const char*> texts) {
    std::vector<compression_rule> rules;
    for (const char* text : texts) {
        compression_rule rule;
        EXPECT_EQ(parse_compression_rule(text, rule), "") << text;
        rules.push_back(rule);
    }
    return rules;
}

TEST(CompressionRules, FirstMatchingRuleDecides) {
    std::vector<compression_rule> rules = rules_from({"none:gfx/raw/**", "lz77:gfx/**", "rle:**/*.map", "auto:*.txt"});
    struct case_t {
        const char* path;
        compression_method method;
    };
    const case_t cases[] = {
        {"gfx/raw/font.bin", compression_method::none}, {"gfx/tiles.bin", compression_method::lz77},
        {"gfx/level.map", compression_method::lz77},    {"maps/level.map", compression_method::rle},
        {"level.map", compression_method::rle},         {"readme.txt", compression_method::automatic},
        {"docs/readme.txt", compression_method::none},  {"gfx", compression_method::none},
        {"music/theme.bin", compression_method::none},
    };
    for (const case_t& c : cases) EXPECT_EQ(method_for_path(rules, c.path), c.method) << c.path;
    EXPECT_EQ(method_for_path({}, "gfx/tiles.bin"), compression_method::none);
}

// The bytes a method stores decode to the input, with the encoding byte
// that names their stream.
void expect_stored(compression_method method, const data_bytes& input, std::uint8_t encoding, const char* name) {
    stored_contents stored = *store_contents(method, input);
    EXPECT_EQ(stored.encoding, encoding) << name;
    if (encoding == 0) {
        EXPECT_TRUE(stored.stream.empty()) << name;
        return;
    }
    EXPECT_EQ(stored.stream[0], encoding) << name;
    EXPECT_EQ(test_support::decode_bios_stream(stored.stream).bytes, input) << name;
}

TEST(StoreContents, EachMethod) {
    data_bytes zeros(40, 0);
    data_bytes prose = text("the cat sat on the mat, the cat sat on the hat, the cat sat on the bat");
    data_bytes scrambled = text("q8#Zk!2@vW");
    expect_stored(compression_method::none, zeros, 0, "none");
    // lz77 and rle give their stream even when it is the larger.
    expect_stored(compression_method::lz77, scrambled, LZ77_STREAM_TYPE, "lz77 larger");
    expect_stored(compression_method::rle, prose, RLE_STREAM_TYPE, "rle larger");
    expect_stored(compression_method::lz77, {}, LZ77_STREAM_TYPE, "lz77 empty");
    expect_stored(compression_method::huffman4, scrambled, HUFFMAN4_STREAM_TYPE, "huff4 larger");
    expect_stored(compression_method::huffman8, zeros, HUFFMAN8_STREAM_TYPE, "huff8 larger");
    expect_stored(compression_method::huffman8, {}, HUFFMAN8_STREAM_TYPE, "huff8 empty");
    // auto takes the smallest.
    expect_stored(compression_method::automatic, zeros, RLE_STREAM_TYPE, "auto runs");
    expect_stored(compression_method::automatic, prose, LZ77_STREAM_TYPE, "auto prose");
    expect_stored(compression_method::automatic, scrambled, 0, "auto scrambled");
    expect_stored(compression_method::automatic, {}, 0, "auto empty");
}

// Inputs where two candidates tie for the smallest (sizes worked out in
// full, then checked here): the first of raw, LZ77, run-length, 4-bit and
// 8-bit Huffman wins.
TEST(StoreContents, TiesGoInTheOrderOfTheMethods) {
    struct case_t {
        const char* input;
        std::array<std::size_t, 5> sizes;  // raw, lz77, rle, huff4, huff8
        std::uint8_t winner;
    };
    const case_t cases[] = {
        // Six equal bytes: the run-length stream is six bytes too.
        {"aaaaaa", {6, 9, 6, 12, 12}, 0},
        // LZ77 and run-length tie here, but two symbols cost 12 bytes.
        {"ccccbccccbccccccc", {17, 14, 14, 20, 12}, HUFFMAN8_STREAM_TYPE},
        {"ehgggggghdgggghdccccccccecccc", {29, 23, 23, 32, 24}, LZ77_STREAM_TYPE},
        {"ceeebbbeabbbbbbacdabdbdc", {24, 29, 25, 32, 24}, 0},
        {"bcbbaccbbbabdbbbabdbb", {21, 20, 26, 28, 20}, LZ77_STREAM_TYPE},
        {"ffffffflfffflff", {15, 12, 14, 12, 12}, LZ77_STREAM_TYPE},
        {"aaaaaaaaabcccaaacab", {19, 19, 16, 24, 16}, RLE_STREAM_TYPE},
        {"fffeffffeeeeeee", {15, 15, 12, 12, 12}, RLE_STREAM_TYPE},
        {"cfffffffccfffff", {15, 13, 13, 12, 12}, HUFFMAN4_STREAM_TYPE},
    };
    for (const case_t& c : cases) {
        data_bytes input = text(c.input);
        const std::array<std::size_t, 5> sizes = {input.size(), test_support::smallest_lz77_stream(input),
                                                   test_support::smallest_rle_stream(input),
                                                   encode_huffman(input, 4)->size(), encode_huffman(input, 8)->size()};
        ASSERT_EQ(sizes, c.sizes) << c.input;
        expect_stored(compression_method::automatic, input, c.winner, c.input);
    }
}

// auto against all five sizes worked out in full, on data where each of
// them wins now and then: runs of random lengths between stretches drawn
// from a few values of small nibbles or of any kind, some with repeats.
TEST(StoreContents, AutoTakesTheSmallestOfAll) {
    std::mt19937 generator(15);
    const std::array<std::uint8_t, 5> types = {0, LZ77_STREAM_TYPE, RLE_STREAM_TYPE, HUFFMAN4_STREAM_TYPE,
                                               HUFFMAN8_STREAM_TYPE};
    std::array<int, 5> wins{};
    for (int round = 0; round < 400; ++round) {
        data_bytes data;
        data_bytes palette(2 + generator() % (generator() % 2 == 0 ? 15 : 255));
        bool small_nibbles = generator() % 2 == 0;
        // Small nibbles: up to 16 bytes whose nibbles take only 4 values.
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = static_cast<std::uint8_t>(small_nibbles ? (i & 3) | (i >> 2 & 3) << 4 : generator());
        unsigned run_odds = 2 + generator() % 60;
        bool repeats = generator() % 4 == 0;
        while (data.size() < 40 + static_cast<std::size_t>(round % 300)) {
            if (generator() % run_odds == 0)
                data.insert(data.end(), 1 + generator() % 30, static_cast<std::uint8_t>(generator()));
            else if (repeats && data.size() > 8 && generator() % 3 == 0)
                data.insert(data.end(), data.end() - 8, data.end() - 8 + 4 + generator() % 5);
            else
                data.push_back(palette[generator() % palette.size()]);
        }
        const std::array<std::size_t, 5> sizes = {data.size(), encode_lz77(data)->size(), encode_rle(data)->size(),
                                                   encode_huffman(data, 4)->size(), encode_huffman(data, 8)->size()};
        // The first of the smallest, in the order ties go.
        std::size_t winner = static_cast<std::size_t>(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
        ++wins[winner];
        expect_stored(compression_method::automatic, data, types[winner], ("round " + std::to_string(round)).c_str());
    }
    // The data must let each choice win, or the test shows nothing.
    for (std::size_t i = 0; i < wins.size(); ++i) EXPECT_GT(wins[i], 0) << "type " << int{types[i]};
}

}  // namespace
}  // namespace romweld
