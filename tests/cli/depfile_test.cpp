#include "cli/depfile.h"

#include <gtest/gtest.h>

namespace {

// Each word must read back as the path in GNU Make and in Ninja's depfile
// parser (checked for real by the build integration scripts).
TEST(Depfile, MakeEscape) {
    struct {
        const char* path;
        const char* word;
    } cases[] = {
        {"assets/title.bin", "assets/title.bin"},
        {"my assets/a b", "my\\ assets/a\\ b"},
        {"tab\there", "tab\\\there"},
        {"#1", "\\#1"},
        {"cost$5", "cost$$5"},
        {"x/a:b", "x/a?b"},
        {"a;b", "a?b"},
        {"two\nlines", "two?lines"},
        {"back\\slash", "back\\slash"},
        // Backslashes before an escaped character are doubled, so they stay
        // backslashes instead of escaping the escape.
        {"x\\ y", "x\\\\\\ y"},
        {"x\\#", "x\\\\\\#"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(romweld::make_escape(c.path), c.word) << c.path;
}

}  // namespace
