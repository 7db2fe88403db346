/*
 * Builds LZ77 and run-length streams one token at a time. Each writer appends the encoded body
 * and, in step, the contents that body decodes to; stream() then puts the header before the body.
 * random_lz77 and random_rle draw tokens from a seeded mt19937 until the contents reach the
 * requested size exactly.
 */
#include "support/token_streams.h"

#include <algorithm>
#include <random>

#include "support/bios_streams.h"

namespace test_support {

void lz77_writer::token(bool is_reference) {
    // A flag byte goes before every group of eight tokens, and tokens_in_group_ starts at 8 so
    // that the first token opens one. Token k of a group sets bit 0x80 >> k when it is a
    // reference: literal, reference, literal gives flags 0x40.
    if (tokens_in_group_ == 8) {
        flags_at_ = body_.size();
        body_.push_back(0);
        tokens_in_group_ = 0;
    }
    if (is_reference) body_[flags_at_] = static_cast<std::uint8_t>(body_[flags_at_] | (0x80 >> tokens_in_group_));
    ++tokens_in_group_;
}

void lz77_writer::literal(std::uint8_t value) {
    token(false);
    body_.push_back(value);
    contents_.push_back(value);
}

void lz77_writer::reference(std::uint32_t distance, std::uint32_t length) {
    token(true);
    // Length - 3 fills the high nibble and distance - 1 the other 12 bits. Distance 1 with length
    // 3 writes 0x00 0x00; distance 4096 with length 18 writes 0xFF 0xFF.
    body_.push_back(static_cast<std::uint8_t>((length - 3) << 4 | (distance - 1) >> 8));
    body_.push_back(static_cast<std::uint8_t>(distance - 1));
    // Bytes are copied one at a time, so a distance shorter than the length repeats bytes just
    // written: after 'a', distance 1 with length 4 adds 'aaaa'.
    for (std::uint32_t i = 0; i < length; ++i) contents_.push_back(contents_[contents_.size() - distance]);
}

bytes lz77_writer::stream() const {
    return test_support::stream(LZ77, static_cast<std::uint32_t>(contents_.size()), body_);
}

void rle_writer::run(std::uint8_t value, std::uint32_t length) {
    // Run lengths 3 to 130 give control bytes 0x80 to 0xFF, and literal stretches of 1 to 128 give
    // 0x00 to 0x7F.
    body_.push_back(static_cast<std::uint8_t>(0x80 | (length - 3)));
    body_.push_back(value);
    contents_.insert(contents_.end(), length, value);
}

void rle_writer::literals(const bytes& values) {
    body_.push_back(static_cast<std::uint8_t>(values.size() - 1));
    body_.insert(body_.end(), values.begin(), values.end());
    contents_.insert(contents_.end(), values.begin(), values.end());
}

bytes rle_writer::stream() const {
    return test_support::stream(RLE, static_cast<std::uint32_t>(contents_.size()), body_);
}

lz77_writer random_lz77(std::uint32_t seed, std::size_t size) {
    std::mt19937 generator(seed);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(generator() % n); };
    lz77_writer out;
    while (out.contents().size() < size) {
        std::size_t done = out.contents().size(), left = size - done;
        // A reference needs a byte before it and at least 3 bytes still to go. So the first byte
        // is always a literal, and so are the last one or two.
        if (done == 0 || left < 3 || below(3) == 0) {
            out.literal(static_cast<std::uint8_t>(generator()));
            continue;
        }
        std::uint32_t most = static_cast<std::uint32_t>(std::min<std::size_t>(done, 4096));
        std::uint32_t distance = below(2) ? 1 + below(std::min(most, 3u)) : 1 + below(most);
        // Lengths run from 3 to min(left, 18), so the contents never pass size: with 5 left,
        // below(3) gives 3 to 5.
        out.reference(distance, 3 + below(static_cast<std::uint32_t>(std::min<std::size_t>(left, 18) - 2)));
    }
    return out;
}

rle_writer random_rle(std::uint32_t seed, std::size_t size) {
    std::mt19937 generator(seed);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(generator() % n); };
    rle_writer out;
    while (out.contents().size() < size) {
        std::size_t left = size - out.contents().size();
        if (left >= 3 && below(2)) {
            out.run(static_cast<std::uint8_t>(generator()),
                    3 + below(static_cast<std::uint32_t>(std::min<std::size_t>(left, 130) - 2)));
        } else {
            bytes values(1 + below(static_cast<std::uint32_t>(std::min<std::size_t>(left, 128))));
            for (auto& v : values) v = static_cast<std::uint8_t>(generator());
            out.literals(values);
        }
    }
    return out;
}

}  // namespace test_support
