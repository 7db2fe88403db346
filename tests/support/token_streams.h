// LZ77 and run-length streams written token by token, for the decoders'
// tests: every token the format has (a reference to the byte just before,
// references overlapping their own output, the longest runs), which the
// encoders never or rarely write. Each writer keeps the contents its stream
// decodes to, worked out as it writes.
#ifndef ROMWELD_TESTS_SUPPORT_TOKEN_STREAMS_H
#define ROMWELD_TESTS_SUPPORT_TOKEN_STREAMS_H

#include <cstdint>

#include "support/fixture_tree.h"

namespace test_support {

class lz77_writer {
public:
    void literal(std::uint8_t value);
    // distance 1 to 4096 (at most the contents so far), length 3 to 18.
    void reference(std::uint32_t distance, std::uint32_t length);
    // The whole stream: header (type 0x10, the contents' size) and body.
    bytes stream() const;
    const bytes& contents() const { return contents_; }

private:
    void token(bool is_reference);
    bytes body_, contents_;
    std::size_t flags_at_ = 0;
    int tokens_in_group_ = 8;
};

class rle_writer {
public:
    void run(std::uint8_t value, std::uint32_t length);  // 3 to 130
    void literals(const bytes& values);                  // 1 to 128
    bytes stream() const;
    const bytes& contents() const { return contents_; }

private:
    bytes body_, contents_;
};

// Streams of random tokens decoding to size bytes, from a seed: LZ77 with
// distances 1, 2 and 3 as often as longer ones, run-length with runs and
// literal stretches of every length.
lz77_writer random_lz77(std::uint32_t seed, std::size_t size);
rle_writer random_rle(std::uint32_t seed, std::size_t size);

}  // namespace test_support

#endif
