#include "stream-optimum/stream_optimum.h"

#include <algorithm>
#include <array>
#include <limits>

namespace image_tools {

std::size_t smallest_lz77_stream(const std::vector<std::uint8_t>& data) {
    // best[i][k]: fewest body bytes for the first i bytes when k items of
    // the last flag byte are used (0: the next item needs a new flag byte).
    constexpr std::size_t UNREACHED = std::numeric_limits<std::size_t>::max();
    std::size_t n = data.size();
    std::vector<std::array<std::size_t, 8>> best(n + 1);
    for (auto& states : best) states.fill(UNREACHED);
    best[0][0] = 0;
    auto relax = [&](std::size_t from, std::size_t to, std::size_t item_bytes) {
        for (std::size_t k = 0; k < 8; ++k) {
            if (best[from][k] == UNREACHED) continue;
            std::size_t cost = best[from][k] + item_bytes + (k == 0 ? 1 : 0);
            std::size_t& target = best[to][(k + 1) % 8];
            target = std::min(target, cost);
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        relax(i, i + 1, 1);
        std::size_t longest = 0;
        std::size_t reach = std::min<std::size_t>(18, n - i);
        for (std::size_t distance = 2; distance <= std::min<std::size_t>(i, 4096) && longest < reach; ++distance) {
            std::size_t length = 0;
            while (length < reach && data[i + length] == data[i + length - distance]) ++length;
            longest = std::max(longest, length);
        }
        for (std::size_t length = 3; length <= longest; ++length) relax(i, i + length, 2);
    }
    return 4 + *std::min_element(best[n].begin(), best[n].end());
}

std::size_t smallest_rle_stream(const std::vector<std::uint8_t>& data) {
    std::size_t n = data.size();
    std::vector<std::size_t> best(n + 1, std::numeric_limits<std::size_t>::max());
    best[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t count = 1; count <= 128 && i + count <= n; ++count)
            best[i + count] = std::min(best[i + count], best[i] + 1 + count);
        for (std::size_t count = 1; count <= 130 && i + count <= n && data[i + count - 1] == data[i]; ++count)
            if (count >= 3) best[i + count] = std::min(best[i + count], best[i] + 2);
    }
    return 4 + best[n];
}

}  // namespace image_tools
