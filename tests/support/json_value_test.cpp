// The strict JSON reader that the tools' JSON output is checked with: it must
// refuse what a JSON parser refuses, or a broken report would pass.
#include <gtest/gtest.h>

#include "support/json_value.h"

namespace {

using test_support::json_value;
using test_support::parse_json;

TEST(JsonReader, ReadsValuesOfEveryKind) {
    std::optional<json_value> v = parse_json(
        " {\"a\": [1, -2.5e3, true, false, null], \"s\": \"q\\\"\\\\\\/\\n\\u00e9\\ud83d\\ude00\", \"o\": {}}\n");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["a"].items.size(), 5u);
    EXPECT_EQ((*v)["a"].items[0].integer(), 1u);
    EXPECT_EQ((*v)["a"].items[1].number, -2500.0);
    EXPECT_TRUE((*v)["a"].items[2].boolean);
    EXPECT_EQ((*v)["a"].items[4].type, json_value::kind::null);
    EXPECT_EQ((*v)["s"].text, "q\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ((*v)["o"].type, json_value::kind::object);
}

TEST(JsonReader, RefusesWhatIsNotJson) {
    const char* broken[] = {"",        "{",           "[1,]",        "{\"a\": 1,}", "{\"a\" 1}", "{a: 1}",
                            "[01]",    "[1.]",        "[.5]",        "[1e]",        "[+1]",      "\"tab\there\"",
                            "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "[1] [2]",     "tru",       "{\"a\": 1, \"a\": 2}",
                            "\"open",  "[\"a\"",      "nan"};
    for (const char* text : broken) {
        std::string error;
        EXPECT_FALSE(parse_json(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
