/*
 * Checks that parse_epoch accepts only plain decimal text whose value fits a signed 32-bit
 * integer, and returns std::nullopt for anything else.
 */
#include "cli/source_date_epoch.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ParseEpoch, AcceptsDecimalSecondsInTheSigned32BitRange) {
    // Leading zeros are accepted ("007" gives 7), and both ends of the int32 range parse exactly.
    struct {
        const char* text;
        std::int32_t seconds;
    } cases[] = {{"0", 0},   {"1700000000", 1700000000}, {"007", 7},
                 {"-1", -1}, {"2147483647", INT32_MAX},  {"-2147483648", INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(romweld::parse_epoch(c.text), c.seconds) << c.text;
}

TEST(ParseEpoch, RefusesAnythingElse) {
    // The refused inputs include '+', doubled or lone '-', padding spaces, hex, and values one
    // past either int32 end.
    const char* cases[] = {"",
                           "-",
                           "abc",
                           "12a",
                           "1.5",
                           "+5",
                           " 5",
                           "5 ",
                           "0x10",
                           "--1",
                           "2147483648",
                           "-2147483649",
                           "99999999999999999999999"};
    // Quoting the text keeps the empty and space-padded cases visible in failure messages.
    for (const char* text : cases) EXPECT_EQ(romweld::parse_epoch(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
