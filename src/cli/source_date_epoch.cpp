#include "cli/source_date_epoch.h"

#include <cstdlib>

#include "cli/messages.h"

namespace romweld {

std::optional<std::int32_t> parse_epoch(const char* text) {
    bool negative = *text == '-';
    if (negative) ++text;
    if (*text == '\0') return std::nullopt;
    // Accumulated as a magnitude with a bound one past INT32_MAX, so neither
    // a long run of digits nor INT32_MIN can overflow.
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long magnitude = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return std::nullopt;
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> source_date_epoch() {
    const char* text = std::getenv(SOURCE_DATE_EPOCH);
    if (text == nullptr) return std::nullopt;
    std::optional<std::int32_t> seconds = parse_epoch(text);
    if (!seconds) fatal("%s: not a valid time.", SOURCE_DATE_EPOCH);
    return seconds;
}

}  // namespace romweld
