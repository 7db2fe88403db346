// Reproducible pseudo-random data for the encoder and decoder tests: the same
// seed gives the same bytes on every host.
#ifndef ROMWELD_TESTS_SUPPORT_RANDOM_BYTES_H
#define ROMWELD_TESTS_SUPPORT_RANDOM_BYTES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace test_support {

// n bytes drawn uniformly from the first `alphabet` values (0 to alphabet-1):
// a small alphabet gives data with many repeats, 256 gives noise.
inline std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed, int alphabet = 256) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> value(0, alphabet - 1);
    std::vector<std::uint8_t> out(n);
    for (auto& byte : out) byte = static_cast<std::uint8_t>(value(generator));
    return out;
}

}  // namespace test_support

#endif
