#include "cli/depfile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/host.h"

namespace {

using romweld::dependency_word;

// The word for each path, or none when no word names it for both GNU make
// and Ninja (the build integration scripts run both on real trees).
TEST(Depfile, WordsForPlainPaths) {
    struct {
        const char* path;
        const char* word;
    } cases[] = {
        {"assets/title.bin", "assets/title.bin"},
        {"/abs/Sprite_01-final+v2,b@x.png", "/abs/Sprite_01-final+v2,b@x.png"},
        {"my assets/a b", "my\\ assets/a\\ b"},
        {"two  spaces", "two\\ \\ spaces"},
        {"backup~", "backup~"},
        {"a/~b", "a/~b"},
        {"caf\xC3\xA9/\xE2\x98\x83", "caf\xC3\xA9/\xE2\x98\x83"},
        {"latin1 \xE9t\xE9", "latin1\\ \xE9t\xE9"},  // not UTF-8: still one byte each
        {".", "."},
        {"..", ".."},
        {"../shared/x", "../shared/x"},
        {"./a/./b", "./a/./b"},
        {".hidden/x", ".hidden/x"},
        {"a/.hidden", "a/.hidden"},
        {"x/-flag", "x/-flag"},
        {"trailing/", "trailing/"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> word = dependency_word(c.path);
        ASSERT_TRUE(word.has_value()) << c.path;
        EXPECT_EQ(*word, c.word) << c.path;
    }
}

// Every byte or shape that Make, Ninja or CMake reads as anything but the
// path itself: such a path gets no word at all.
TEST(Depfile, NoWordForHostilePaths) {
    const char* cases[] = {
        "x!=touch${IFS}pwned",
        "y!=id>pwned2",
        "a=b",
        "a:=b",
        "a:b",
        "a;b",
        "a|b",
        "a&b",
        "100%",
        "sprite[1].png",
        "wild*",
        "what?",
        "$(shell id)",
        "`id`",
        "$@",
        "$$",
        "#1",
        "a\"b",
        "a'b",
        "a<b",
        "a>b",
        "tab\there",
        "two\nlines",
        "cr\rx",
        "esc\x1b[31m",
        "bel\a",
        "del\x7f",
        "trailing ",
        " leading",
        "(paren)",
        "lib(member)",
        "{brace}",
        "bang!",
        "nel\xC2\x85",
        "nbsp\xC2\xA0",
        "",
        "-lc",
        "~root",
        "~",
        ".PHONY",
        ".SUFFIXES",
        ".c.o",
        ".hidden",
        "a/../b",
        "a/b/..",
        "./a/../b",
    };
    for (const char* path : cases) EXPECT_FALSE(dependency_word(path).has_value()) << path;
    // Where the backslash separates paths, these are directories
    // (HostSeparators); elsewhere Make reads it as an escape.
    if (!romweld::host::is_separator('\\')) {
        for (const char* path : {"back\\slash", "trailing\\"}) EXPECT_FALSE(dependency_word(path).has_value()) << path;
    }
}

// The output's word: GNU make also takes quotes, '!', '<', '>', a
// backquote, braces, '^' and parentheses as they are in a target (Ninja at
// worst rebuilds). The rest of the rules hold as for inputs.
TEST(Depfile, TargetWords) {
    struct {
        const char* path;
        const char* word;  // nullptr: no word
    } cases[] = {
        {"game_fs.gba", "game_fs.gba"},
        {"/home/bob/Bob's game/build/game fs.gba", "/home/bob/Bob's\\ game/build/game\\ fs.gba"},
        {"Game (copy)/o.gba", "Game\\ (copy)/o.gba"},
        {"a\"b!c<d>e`f{g}h^i.gba", "a\"b!c<d>e`f{g}h^i.gba"},
        {"lib.a(member)", nullptr},
        {"out$.gba", nullptr},
        {"out#.gba", nullptr},
        {"out;x.gba", nullptr},
        {"a:b.gba", nullptr},
        {"a=b.gba", nullptr},
        {"100%.gba", nullptr},
        {"o*.gba", nullptr},
        {"a&b.gba", nullptr},
        {"a|b.gba", nullptr},
        {"-lout", nullptr},
        {"out.gba ", nullptr},
        {".PHONY", nullptr},
    };
    for (const auto& c : cases) {
        std::optional<std::string> word = romweld::target_word(c.path);
        if (c.word == nullptr)
            EXPECT_FALSE(word.has_value()) << c.path;
        else
            EXPECT_EQ(word.value_or("none"), c.word) << c.path;
    }
}

// The host's own separators are written as '/', which every build tool on
// the host reads; a drive letter stays as it is.
TEST(Depfile, HostSeparators) {
    if (romweld::host::is_separator('\\')) {
        EXPECT_EQ(dependency_word("C:\\games\\a b.png").value_or("none"), "C:/games/a\\ b.png");
        EXPECT_EQ(dependency_word("assets\\x").value_or("none"), "assets/x");
        EXPECT_FALSE(dependency_word("C:x").has_value());  // relative to a drive's current directory
        EXPECT_FALSE(dependency_word("a\\C:\\b").has_value());
    } else {
        EXPECT_FALSE(dependency_word("C:/games").has_value());
        EXPECT_FALSE(dependency_word("assets\\x").has_value());
    }
}

}  // namespace
