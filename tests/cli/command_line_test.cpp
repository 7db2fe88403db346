/*
 * Tests parse_command_line by handing it word lists, with the program name put in front, and
 * checking the build_settings it returns. For bad input, the tests check that the process exits
 * with status 1 and that standard error holds exactly one expected message. The parse helper
 * copies the settings into plain strings so that cases compare by value.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// depfile defaults to "(none)", the same text parse gives for a null depfile_path, so a case with
// only three fields expects no depfile.
struct parsed {
    std::string system, output, root, depfile = "(none)";
};

// words is taken by value, so putting "romweld" in front leaves the caller's vector alone, and
// data() stays valid for the whole call.
parsed parse(std::vector<const char*> words) {
    words.insert(words.begin(), "romweld");
    romweld::build_settings s = romweld::parse_command_line(static_cast<int>(words.size()), words.data());
    return {s.system_image_path, s.output_image_path, s.root_path,
            s.depfile_path != nullptr ? s.depfile_path : "(none)"};
}

TEST(CommandLine, OptionsAndDefaults) {
    // The cases show that an option's value is always the next word, even "-s" or "--help", and
    // that a repeated option keeps the last value. "-sfoo" acts as -s, and an empty root word is
    // still taken as the root.
    struct {
        std::vector<const char*> words;
        parsed expected;
    } cases[] = {
        {{"assets"}, {"system.gba", "output.gba", "assets"}},
        {{"-s", "game.gba", "-o", "out.gba", "assets"}, {"game.gba", "out.gba", "assets"}},
        {{"-system", "a", "-output", "b", "r"}, {"a", "b", "r"}},
        {{"-sfoo", "x", "r"}, {"x", "output.gba", "r"}},
        {{"-o", "first", "-o", "second", "r"}, {"system.gba", "second", "r"}},
        {{"-o", "-s", "r"}, {"system.gba", "-s", "r"}},
        {{"-o", "--help", "r"}, {"system.gba", "--help", "r"}},
        {{""}, {"system.gba", "output.gba", ""}},
        {{"-d", "out.d", "-o", "out.gba", "r"}, {"system.gba", "out.gba", "r", "out.d"}},
        {{"-dep", "x.d", "r"}, {"system.gba", "output.gba", "r", "x.d"}},
    };
    for (const auto& c : cases) {
        parsed p = parse(c.words);
        EXPECT_EQ(p.system, c.expected.system);
        EXPECT_EQ(p.output, c.expected.output);
        EXPECT_EQ(p.root, c.expected.root);
        EXPECT_EQ(p.depfile, c.expected.depfile);
    }
}

TEST(CommandLine, ExclusionsHeaderAndFlags) {
    // The second "-x" is the pattern taken by the first one, so only two patterns result. The
    // count 10 passed below must match this array.
    const char* const words[] = {"romweld", "-x", "**/.DS_Store", "-q", "-H", "paths.h", "-x", "-x", "-n", "r"};
    romweld::build_settings s = romweld::parse_command_line(10, words);
    ASSERT_EQ(s.exclude_patterns.size(), 2u);
    EXPECT_STREQ(s.exclude_patterns[0], "**/.DS_Store");
    EXPECT_STREQ(s.exclude_patterns[1], "-x");
    EXPECT_STREQ(s.header_path, "paths.h");
    EXPECT_TRUE(s.quiet);
    EXPECT_TRUE(s.names_only);
    EXPECT_STREQ(s.root_path, "r");

    // Reassigning s from a plain parse checks the defaults, with no leftovers from the call above.
    const char* const plain[] = {"romweld", "r"};
    s = romweld::parse_command_line(2, plain);
    EXPECT_TRUE(s.exclude_patterns.empty());
    EXPECT_EQ(s.header_path, nullptr);
    EXPECT_FALSE(s.quiet);
    EXPECT_FALSE(s.names_only);
}

TEST(CommandLine, MalformedPatternIsFatal) {
    const char* const words[] = {"romweld", "-x", "a[", "r"};
    // EXPECT_EXIT runs the parse in a child process, and the brackets are escaped because the
    // message is matched as a regular expression.
    EXPECT_EXIT(romweld::parse_command_line(4, words), ::testing::ExitedWithCode(1),
                "^romweld: -x a\\[: '\\[' without a closing '\\]'.\n$");
}

// Mistakes only the newer options can make are named in one line.
TEST(CommandLine, NewerOptionMistakesAreNamed) {
    // -n without -H is fatal whatever other options come with it.
    struct {
        std::vector<const char*> words;
        const char* message;
    } cases[] = {
        {{"-q", "-n", "r"}, "^romweld: -n needs -H FILE.\n$"},
        {{"-n", "-d", "h.d", "-x", "**/*.psd", "r"}, "^romweld: -n needs -H FILE.\n$"},
    };
    for (const auto& c : cases) EXPECT_EXIT(parse(c.words), ::testing::ExitedWithCode(1), c.message);
}

TEST(CommandLine, BadCommandLinesPrintUsage) {
    const std::string usage =
        "^Usage: romweld \\[options\\] \\{file system root\\}\n"
        "options:\t-s \\{system GBA file\\}\n"
        "\t\t-o \\{output GBA file\\}\n$";
    // Each case lacks the root, gives an option without its value, uses an unknown or capitalised
    // option, or adds words after the root.
    std::vector<std::vector<const char*>> cases = {
        {},
        {"-"},
        {"-X", "a", "r"},
        {"-S", "a", "r"},
        {"-O", "a", "r"},
        {"--", "r"},
        {"-s"},
        {"-o"},
        {"-d"},
        {"-d", "x.d"},
        {"-x"},
        {"-x", "**"},
        {"-H"},
        {"-q"},
        {"-q", "-n"},
        {"-s", "sys.gba"},
        {"-s", "a", "-o", "b"},
        // Nothing may follow the root, option or not.
        {"r", "-o", "mine.gba"},
        {"-s", "a", "r", "extra"},
        {"r", ""},
        // Help and version only as their own words, in place of an option.
        {"-H", "r"},
        {"--helpme", "r"},
        {"--version2", "r"},
        {"-V", "r"},
        {"-s", "-h"},
        {"r", "--help"},
    };
    for (const auto& words : cases) {
        // The usage pattern is anchored at both ends, so standard error must hold the usage text
        // and nothing else.
        EXPECT_EXIT(parse(words), ::testing::ExitedWithCode(1), usage);
    }
}

}  // namespace
