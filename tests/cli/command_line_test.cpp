#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct parsed {
    std::string system, output, root, depfile = "(none)";
};

parsed parse(std::vector<const char*> words) {
    words.insert(words.begin(), "romweld");
    romweld::build_settings s = romweld::parse_command_line(static_cast<int>(words.size()), words.data());
    return {s.system_image_path, s.output_image_path, s.root_path,
            s.depfile_path != nullptr ? s.depfile_path : "(none)"};
}

TEST(CommandLine, OptionsAndDefaults) {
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

TEST(CommandLine, BadCommandLinesPrintUsage) {
    const std::string usage =
        "^Usage: romweld \\[options\\] \\{file system root\\}\n"
        "options:\t-s \\{system GBA file\\}\n"
        "\t\t-o \\{output GBA file\\}\n$";
    std::vector<std::vector<const char*>> cases = {
        {}, {"-"}, {"-x", "a", "r"}, {"-S", "a", "r"}, {"-O", "a", "r"}, {"--", "r"},
        {"-s"}, {"-o"}, {"-d"}, {"-d", "x.d"},
        {"-s", "sys.gba"}, {"-s", "a", "-o", "b"},
        // Nothing may follow the root, option or not.
        {"r", "-o", "mine.gba"}, {"-s", "a", "r", "extra"}, {"r", ""},
        // Help and version only as their own words, in place of an option.
        {"-H", "r"}, {"--helpme", "r"}, {"--version2", "r"}, {"-V", "r"}, {"-s", "-h"}, {"r", "--help"},
    };
    for (const auto& words : cases) {
        EXPECT_EXIT(parse(words), ::testing::ExitedWithCode(1), usage);
    }
}

}  // namespace
