// Encoded files to decode, sound and hostile, reproducible from a seed: for
// the console's decode harness and the fuzzer's seeds. Each format is one
// row of a table (stream_cases.cpp), so a new stream type is one more row.
#ifndef ROMWELD_TESTS_SUPPORT_STREAM_CASES_H
#define ROMWELD_TESTS_SUPPORT_STREAM_CASES_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture_tree.h"

namespace test_support {

struct stream_case {
    std::string what;       // how it was made, for messages
    std::uint8_t encoding;  // the record's encoding byte (the stream's type)
    bytes stored;           // the whole stream
};

// count streams of every format in turn, decoding to at most max_size bytes:
// made by the tests' encoders from data of several kinds, or drawn token by
// token at random (references at every distance, overlapping their own
// output); most then made hostile: cut short, references before the start,
// runs and references past the declared size, a declared size too large to
// be true, bytes after the body, random bytes changed.
std::vector<stream_case> stream_cases(std::size_t count, std::uint32_t seed, std::uint32_t max_size);

}  // namespace test_support

#endif
