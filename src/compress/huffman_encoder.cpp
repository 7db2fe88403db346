#include "compress/huffman_encoder.h"

#include <algorithm>

#include "compress/bios_stream.h"
#include "compress/huffman_code.h"

namespace romweld {

namespace {

std::size_t padding_bytes(std::size_t size) { return (HUFFMAN_UNIT - size % HUFFMAN_UNIT) % HUFFMAN_UNIT; }

std::size_t symbols_per_byte(unsigned symbol_bits) { return 8 / symbol_bits; }

// Calls emit for each symbol of input, 4-bit symbols low nibble first.
template <typename Emit>
void for_each_symbol(std::span<const std::uint8_t> input, unsigned symbol_bits, Emit emit) {
    for (std::uint8_t byte : input) {
        if (symbol_bits == 8) {
            emit(byte);
        } else {
            emit(static_cast<std::uint8_t>(byte & 0x0F));
            emit(static_cast<std::uint8_t>(byte >> 4));
        }
    }
}

// The tree of the optimal code when it can be laid out; else of the best
// code no longer than a limit that can, the limit lowered one bit at a
// time down to 8, where every code can.
huffman_tree best_tree(std::span<const std::uint64_t> counts, bool& optimal) {
    std::vector<std::uint8_t> lengths = optimal_code_lengths(counts);
    optimal = true;
    if (std::optional<huffman_tree> tree = lay_out_huffman_tree(lengths)) return std::move(*tree);
    optimal = false;
    unsigned longest = *std::max_element(lengths.begin(), lengths.end());
    for (unsigned limit = longest - 1; limit > 8; --limit)
        if (std::optional<huffman_tree> tree = lay_out_huffman_tree(limited_code_lengths(counts, limit)))
            return std::move(*tree);
    return lay_out_short_huffman_tree(limited_code_lengths(counts, 8));
}

// Writes code words into 32-bit little-endian units, first bit highest.
class bit_writer {
public:
    explicit bit_writer(std::vector<std::uint8_t>& out) : out_(out) {}

    // Fewer than 32 bits wait in the low end of pending_; a code word of up
    // to 32 bits more fits above them, and whole units leave from the top.
    // Bits above the waiting ones are stale and never read again.
    void put(std::uint64_t code, unsigned length) {
        if (length > 32) {
            put(code >> 32, length - 32);
            length = 32;
        }
        pending_ = pending_ << length | (code & 0xFFFFFFFFu);
        used_ += length;
        if (used_ >= 32) {
            used_ -= 32;
            flush(static_cast<std::uint32_t>(pending_ >> used_));
        }
    }

    // The last unit, its unused bits zero.
    void finish() {
        if (used_ > 0) flush(static_cast<std::uint32_t>(pending_ << (32 - used_)));
    }

private:
    void flush(std::uint32_t unit) {
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(unit >> shift));
    }

    std::vector<std::uint8_t>& out_;
    std::uint64_t pending_ = 0;
    unsigned used_ = 0;
};

}  // namespace

byte_counts count_bytes(std::span<const std::uint8_t> input) {
    // Four tables, so that equal bytes in a row do not wait on each other's
    // count.
    std::array<byte_counts, 4> partial{};
    std::size_t i = 0;
    for (; i + 4 <= input.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k) ++partial[k][input[i + k]];
    for (; i < input.size(); ++i) ++partial[0][input[i]];
    byte_counts counts{};
    for (std::size_t value = 0; value < counts.size(); ++value)
        for (const byte_counts& table : partial) counts[value] += table[value];
    return counts;
}

huffman_plan plan_huffman(const byte_counts& bytes, std::size_t size, unsigned symbol_bits) {
    huffman_plan plan;
    plan.symbol_bits = symbol_bits;
    plan.counts.assign(std::size_t{1} << symbol_bits, 0);
    for (std::size_t value = 0; value < bytes.size(); ++value) {
        if (symbol_bits == 8) {
            plan.counts[value] = bytes[value];
        } else {
            plan.counts[value & 0x0F] += bytes[value];
            plan.counts[value >> 4] += bytes[value];
        }
    }
    // Padding with the most common symbol costs the fewest bits: whatever
    // code pads with another, one that swaps the two code words, or keeps
    // them, and pads with the most common is no longer.
    auto most_common = std::max_element(plan.counts.begin(), plan.counts.end());
    plan.padding_symbol = static_cast<std::uint8_t>(most_common - plan.counts.begin());
    *most_common += padding_bytes(size) * symbols_per_byte(symbol_bits);
    plan.tree = best_tree(plan.counts, plan.optimal);
    return plan;
}

huffman_plan plan_huffman(std::span<const std::uint8_t> input, unsigned symbol_bits) {
    return plan_huffman(count_bytes(input), input.size(), symbol_bits);
}

std::size_t huffman_stream_size(const huffman_plan& plan) {
    std::uint64_t bits = coded_bits(plan.counts, plan.tree.lengths);
    return STREAM_HEADER_SIZE + plan.tree.table.size() + HUFFMAN_UNIT * static_cast<std::size_t>((bits + 31) / 32);
}

std::vector<std::uint8_t> encode_huffman(std::span<const std::uint8_t> input, const huffman_plan& plan) {
    std::vector<std::uint8_t> out;
    out.reserve(huffman_stream_size(plan));
    append_stream_header(out, plan.symbol_bits == 4 ? HUFFMAN4_STREAM_TYPE : HUFFMAN8_STREAM_TYPE, input.size());
    out.insert(out.end(), plan.tree.table.begin(), plan.tree.table.end());
    bit_writer bits(out);
    auto put = [&](std::uint8_t symbol) { bits.put(plan.tree.codes[symbol], plan.tree.lengths[symbol]); };
    for_each_symbol(input, plan.symbol_bits, put);
    for (std::size_t i = 0; i < padding_bytes(input.size()) * symbols_per_byte(plan.symbol_bits); ++i)
        put(plan.padding_symbol);
    bits.finish();
    return out;
}

std::optional<std::vector<std::uint8_t>> encode_huffman(std::span<const std::uint8_t> input, unsigned symbol_bits) {
    if (!fits_stream(input.size())) return std::nullopt;
    return encode_huffman(input, plan_huffman(input, symbol_bits));
}

}  // namespace romweld
