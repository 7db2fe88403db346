// The smallest value over a window of positions that only ever moves
// forward (both ends), in constant time per position on average: the
// optimal parses below take the cheapest of up to 130 earlier positions at
// every byte.
#ifndef ROMWELD_COMPRESS_SLIDING_MINIMUM_H
#define ROMWELD_COMPRESS_SLIDING_MINIMUM_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace romweld {

// Holds at most Capacity positions at once (a power of two, at least the
// window's width). Positions are added in increasing order; of equal values
// the earlier position is kept, so results never depend on anything but the
// values.
template <std::size_t Capacity>
class sliding_minimum {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    void clear() { front_ = back_ = 0; }
    bool empty() const { return front_ == back_; }

    // Adds a position at the window's end.
    void push(std::uint32_t position, std::int64_t value) {
        while (!empty() && at(back_ - 1).value > value) --back_;
        at(back_++) = item{position, value};
    }

    // Drops positions before first from the window's start.
    void drop_before(std::uint32_t first) {
        while (!empty() && at(front_).position < first) ++front_;
    }

    // The position with the smallest value; the window must not be empty.
    std::uint32_t best_position() const { return at(front_).position; }
    std::int64_t best_value() const { return at(front_).value; }

private:
    struct item {
        std::uint32_t position;
        std::int64_t value;
    };
    item& at(std::size_t i) { return items_[i & (Capacity - 1)]; }
    const item& at(std::size_t i) const { return items_[i & (Capacity - 1)]; }

    std::array<item, Capacity> items_{};
    std::size_t front_ = 0;
    std::size_t back_ = 0;
};

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_SLIDING_MINIMUM_H
