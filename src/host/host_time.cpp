// UTC date formatting shared by every host: computed here rather than with
// gmtime, which some C libraries refuse for times before 1970.
#include <cinttypes>
#include <cstdio>

#include "host/host.h"

namespace romweld::host {

namespace {

std::int64_t floor_divide(std::int64_t a, std::int64_t b) {
    std::int64_t quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

}  // namespace

std::string format_utc(std::int64_t seconds) {
    std::int64_t days = floor_divide(seconds, 86400);
    std::int64_t second_of_day = seconds % 86400;
    if (second_of_day < 0) second_of_day += 86400;
    // Civil date from a day count, in 400-year eras that start on 1 March
    // so that the leap day ends each year.
    std::int64_t z = days + 719468;
    std::int64_t era = floor_divide(z, 146097);
    std::int64_t day_of_era = z - era * 146097;
    std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    std::int64_t month_index = (5 * day_of_year + 2) / 153;
    std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 " %02" PRId64 ":%02" PRId64 ":%02" PRId64,
                  year, month, day, second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
    return text;
}

}  // namespace romweld::host
