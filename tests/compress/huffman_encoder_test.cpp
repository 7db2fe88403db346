// The Huffman streams: every stream decodes (with the tests' own decoder)
// to its input, its tree is sound and no larger than its symbols need, and
// its bits are exactly those of the optimal code, counted independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compress/bios_stream.h"
#include "compress/huffman_code.h"
#include "compress/huffman_encoder.h"
#include "compress/huffman_tree.h"
#include "support/bios_stream_reference.h"
#include "support/huffman_reference.h"
#include "support/random_bytes.h"

namespace romweld {
namespace {

using data_bytes = std::vector<std::uint8_t>;

using test_support::random_bytes;

// Samples around a middle value, as quiet 8-bit audio is.
data_bytes bell_samples(std::size_t n, double spread, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> sample(128.0, spread);
    data_bytes out(n);
    for (auto& byte : out) byte = static_cast<std::uint8_t>(std::clamp(std::lround(sample(generator)), 0L, 255L));
    return out;
}

// Symbol i repeated fib(i) times: the counts that make the deepest tree.
data_bytes fibonacci_counts(unsigned symbols) {
    data_bytes out;
    std::size_t a = 1, b = 1;
    for (unsigned s = 0; s < symbols; ++s) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(s));
        std::size_t next = a + b;
        a = b;
        b = next;
    }
    return out;
}

data_bytes every_value_once() {
    data_bytes out(256);
    for (int i = 0; i < 256; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    return out;
}

struct named_input {
    std::string name;
    data_bytes data;
};

std::vector<named_input> inputs() {
    std::vector<named_input> list = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"one symbol, 1000 times", data_bytes(1000, 0x41)},
        {"two symbols", {1, 2, 1, 1, 2, 1, 1, 1}},
        {"every value once", every_value_once()},
        {"uniform noise", random_bytes(20000, 1)},
        {"four colours", random_bytes(3001, 2, 4)},
        {"quiet audio", bell_samples(9999, 6, 3)},
        {"loud audio", bell_samples(8000, 60, 4)},
        {"text", data_bytes(200, 'e')},
        {"deep tree", fibonacci_counts(24)},
    };
    // Every size from 1 to 9: the padding to a multiple of 4 each way.
    for (std::size_t n = 1; n <= 9; ++n) list.push_back({"size " + std::to_string(n), random_bytes(n, 10 + unsigned(n), 5)});
    return list;
}

std::size_t distinct_symbols(const std::vector<std::uint64_t>& counts) {
    return static_cast<std::size_t>(std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; }));
}

void expect_sound_and_optimal(const data_bytes& data, unsigned symbol_bits, const std::string& name) {
    SCOPED_TRACE(name + ", " + std::to_string(symbol_bits) + "-bit symbols");
    huffman_plan plan = plan_huffman(data, symbol_bits);
    data_bytes stream = *encode_huffman(data, symbol_bits);
    ASSERT_EQ(stream, encode_huffman(data, plan));
    EXPECT_EQ(stream.size(), huffman_stream_size(plan));
    EXPECT_EQ(stream[0], symbol_bits == 4 ? 0x24 : 0x28);
    EXPECT_EQ(stream[1] | stream[2] << 8 | stream[3] << 16, static_cast<int>(data.size()));

    test_support::decoded_stream decoded = test_support::decode_bios_stream(stream);
    EXPECT_EQ(decoded.fault, "");
    EXPECT_EQ(decoded.bytes, data);

    test_support::huffman_tree_facts tree = test_support::read_huffman_tree(stream);
    ASSERT_EQ(tree.fault, "");
    std::vector<std::uint64_t> counts = test_support::huffman_symbol_counts(data, symbol_bits, plan.padding_symbol);
    std::size_t symbols = distinct_symbols(counts);
    // The fewest leaves a tree has (two) and no more than the symbols need.
    EXPECT_EQ(tree.leaves, std::max<std::size_t>(symbols, 2));
    EXPECT_EQ(tree.table_bytes, (std::max<std::size_t>(symbols, 2) + 1) / 2 * 4);
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] != 0) {
            EXPECT_NE(tree.code_length[s], 0u) << "symbol " << s;
        }
        bits += counts[s] * tree.code_length[s];
    }
    EXPECT_TRUE(plan.optimal);
    EXPECT_EQ(bits, test_support::optimal_huffman_bits(counts));
    EXPECT_EQ(stream.size(), 4 + tree.table_bytes + (bits + 31) / 32 * 4);
}

TEST(HuffmanEncoder, StreamsDecodeAndAreOptimal) {
    for (const auto& [name, data] : inputs())
        for (unsigned symbol_bits : {4u, 8u}) expect_sound_and_optimal(data, symbol_bits, name);
}

// A code of more than 32 bits spans two units of the bit stream.
TEST(HuffmanEncoder, CodesLongerThanAUnit) {
    data_bytes data = fibonacci_counts(34);
    huffman_plan plan = plan_huffman(data, 8);
    EXPECT_GT(*std::max_element(plan.tree.lengths.begin(), plan.tree.lengths.end()), 32);
    expect_sound_and_optimal(data, 8, "Fibonacci counts, 34 symbols");
}

// Many small random inputs over few symbols and every padding.
TEST(HuffmanEncoder, SmallInputsAreOptimal) {
    for (unsigned seed = 0; seed < 200; ++seed) {
        data_bytes data = random_bytes(seed % 37, seed, 1 + static_cast<int>(seed % 20));
        for (unsigned symbol_bits : {4u, 8u}) expect_sound_and_optimal(data, symbol_bits, "seed " + std::to_string(seed));
    }
}

TEST(HuffmanEncoder, RefusesInputsTooLargeForAStream) {
    data_bytes too_large(MAX_STREAM_DECODED_SIZE + 1, 0);
    EXPECT_FALSE(encode_huffman(too_large, 4).has_value());
    EXPECT_FALSE(encode_huffman(too_large, 8).has_value());
}

// The length-limited code against every code of small alphabets.
std::uint64_t best_limited_bits(const std::vector<std::uint64_t>& counts, unsigned limit) {
    std::vector<unsigned> lengths(counts.size(), 1);
    std::uint64_t best = UINT64_MAX;
    for (;;) {
        double kraft = 0;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) kraft += std::ldexp(1.0, -static_cast<int>(lengths[i]));
        for (std::size_t i = 0; i < counts.size(); ++i) bits += counts[i] * lengths[i];
        if (kraft <= 1.0) best = std::min(best, bits);
        std::size_t i = 0;
        while (i < lengths.size() && lengths[i] == limit) lengths[i++] = 1;
        if (i == lengths.size()) return best;
        ++lengths[i];
    }
}

TEST(HuffmanCode, LimitedLengthsAreTheBestWithinTheLimit) {
    std::mt19937 generator(5);
    for (int trial = 0; trial < 60; ++trial) {
        std::size_t n = 2 + generator() % 6;
        std::vector<std::uint64_t> counts(n);
        for (auto& count : counts) count = 1 + generator() % (trial % 2 ? 1000 : 9);
        unsigned limit = 3 + generator() % 3;
        if ((std::size_t{1} << limit) < n) continue;
        std::vector<std::uint8_t> lengths = limited_code_lengths(counts, limit);
        EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), limit);
        EXPECT_EQ(coded_bits(counts, lengths), best_limited_bits(counts, limit)) << trial;
        EXPECT_EQ(coded_bits(counts, optimal_code_lengths(counts)), test_support::optimal_huffman_bits(counts)) << trial;
    }
}

// The stand-in layout for codes of up to 8 bits, on the widest trees: a
// tree's table read back gives the code lengths it was made from.
TEST(HuffmanTree, ShortCodesAlwaysFit) {
    std::mt19937 generator(6);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<std::uint64_t> counts(256);
        for (auto& count : counts) count = trial % 3 == 0 ? 1 + generator() % 3 : generator() % 5000;
        std::vector<std::uint8_t> lengths = limited_code_lengths(counts, 8);
        huffman_tree tree = lay_out_short_huffman_tree(lengths);
        data_bytes stream(4 + tree.table.size(), 0);
        stream[0] = 0x28;
        std::copy(tree.table.begin(), tree.table.end(), stream.begin() + 4);
        test_support::huffman_tree_facts facts = test_support::read_huffman_tree(stream);
        ASSERT_EQ(facts.fault, "") << trial;
        for (std::size_t s = 0; s < 256; ++s) EXPECT_EQ(facts.code_length[s], lengths[s]) << trial << " " << s;
    }
}

}  // namespace
}  // namespace romweld
