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
        {"zip:**", "unknown method 'zip' (lz77, rle, auto or none)"},
        {"LZ77:**", "unknown method 'LZ77' (lz77, rle, auto or none)"},
        {":**", "unknown method '' (lz77, rle, auto or none)"},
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
    // auto takes the smallest.
    expect_stored(compression_method::automatic, zeros, RLE_STREAM_TYPE, "auto runs");
    expect_stored(compression_method::automatic, prose, LZ77_STREAM_TYPE, "auto prose");
    expect_stored(compression_method::automatic, scrambled, 0, "auto scrambled");
    expect_stored(compression_method::automatic, {}, 0, "auto empty");
}

TEST(StoreContents, TiesGoToRawThenLZ77) {
    // Six equal bytes: the run-length stream is six bytes too.
    data_bytes six(6, 'a');
    ASSERT_EQ(test_support::smallest_rle_stream(six), six.size());
    expect_stored(compression_method::automatic, six, 0, "raw against run-length");
    // Both streams take 14 bytes, fewer than the 17 of the input.
    data_bytes even = text("ccccbccccbccccccc");
    ASSERT_EQ(test_support::smallest_lz77_stream(even), 14u);
    ASSERT_EQ(test_support::smallest_rle_stream(even), 14u);
    expect_stored(compression_method::automatic, even, LZ77_STREAM_TYPE, "LZ77 against run-length");
}

// auto against all three sizes worked out in full, on data where each of
// them wins now and then: runs of random lengths between stretches of a few
// symbols or of any byte.
TEST(StoreContents, AutoTakesTheSmallestOfAllThree) {
    std::mt19937 generator(15);
    std::array<int, 3> wins{};
    for (int round = 0; round < 400; ++round) {
        data_bytes data;
        unsigned alphabet = generator() % 2 == 0 ? 2 + generator() % 4 : 2 + generator() % 255;
        unsigned run_odds = 2 + generator() % 60;
        while (data.size() < 40 + static_cast<std::size_t>(round % 300)) {
            if (generator() % run_odds == 0)
                data.insert(data.end(), 1 + generator() % 30, static_cast<std::uint8_t>(generator()));
            else
                data.push_back(static_cast<std::uint8_t>(generator() % alphabet));
        }
        std::size_t lz77 = encode_lz77(data)->size();
        std::size_t rle = encode_rle(data)->size();
        std::uint8_t smallest = rle < std::min(lz77, data.size()) ? RLE_STREAM_TYPE
                                : lz77 < data.size()              ? LZ77_STREAM_TYPE
                                                                  : 0;
        wins[smallest == 0 ? 0 : smallest == LZ77_STREAM_TYPE ? 1 : 2]++;
        expect_stored(compression_method::automatic, data, smallest, ("round " + std::to_string(round)).c_str());
    }
    // The data must let each choice win, or the test shows nothing.
    EXPECT_GT(wins[0], 0);
    EXPECT_GT(wins[1], 0);
    EXPECT_GT(wins[2], 0);
}

}  // namespace
}  // namespace romweld
