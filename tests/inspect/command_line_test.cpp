/*
 * Tests read_inspect_arguments, the command-line reader for romweld-ls. It returns the chosen
 * action, five flags, an optional extraction directory, the operands and an error text. The cases
 * compare its behaviour with getopt_long's rules: options after operands, bundled short options,
 * attached and separate arguments, unique long-option prefixes, "--" ending the options, and
 * getopt's own error wording. Help and version are taken only when met before a bad word.
 */
#include "inspect/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using romweld::inspect_arguments;
using action = inspect_arguments::action;

// The program name goes in as argv[0], so the given words start at index 1 and error messages
// begin with "romweld-ls".
inspect_arguments read(std::vector<const char*> words) {
    words.insert(words.begin(), "romweld-ls");
    return romweld::read_inspect_arguments(static_cast<int>(words.size()), words.data());
}

// Operands are joined with single spaces, giving an empty string when there are none.
std::string operands_of(const inspect_arguments& arguments) {
    std::string out;
    for (const char* operand : arguments.operands) out += std::string(out.empty() ? "" : " ") + operand;
    return out;
}

// Every spelling getopt_long accepts for the options scripts use: bundled,
// attached, separate, '=', abbreviated, after the operands, and "--".
TEST(InspectArguments, ReadsEverySpellingGetoptAccepts) {
    // Which of check, sizes, json, force and raw are set, as letters.
    struct {
        std::vector<const char*> words;
        std::string flags;
        const char* extract_to;
        std::string operands;
    } cases[] = {
        {{"image.gba"}, "", nullptr, "image.gba"},
        {{"-c", "image.gba"}, "c", nullptr, "image.gba"},
        {{"image.gba", "--check"}, "c", nullptr, "image.gba"},
        {{"--ch", "image.gba"}, "c", nullptr, "image.gba"},
        {{"-sj", "image.gba"}, "sj", nullptr, "image.gba"},
        {{"-j", "image.gba", "music"}, "j", nullptr, "image.gba music"},
        {{"--json", "image.gba", "--sizes"}, "sj", nullptr, "image.gba"},
        {{"-x", "out", "image.gba"}, "", "out", "image.gba"},
        {{"-xout", "image.gba"}, "", "out", "image.gba"},
        {{"-frxout", "image.gba"}, "fr", "out", "image.gba"},
        {{"--extract", "out", "-f", "image.gba", "--raw"}, "fr", "out", "image.gba"},
        {{"--extract=out", "image.gba", "--force"}, "f", "out", "image.gba"},
        {{"--ex=", "image.gba"}, "", "", "image.gba"},
        {{"-x", "-c", "image.gba"}, "", "-c", "image.gba"},
        {{"--", "-c", "--json"}, "", nullptr, "-c --json"},
        {{"-j", "-", "--"}, "j", nullptr, "-"},
    };
    // In "-frxout", f and r are flags and x takes the rest of the word as its directory. "-x -c"
    // takes -c as the directory. After "--" every word is an operand, and a trailing "--" is
    // dropped.
    for (const auto& c : cases) {
        std::string words;
        for (const char* word : c.words) words += std::string(word) + " ";
        inspect_arguments got = read(c.words);
        EXPECT_EQ(got.what, action::run) << words << got.error;
        std::string flags = std::string(got.check ? "c" : "") + (got.sizes ? "s" : "") + (got.json ? "j" : "") +
                            (got.force ? "f" : "") + (got.raw ? "r" : "");
        EXPECT_EQ(flags, c.flags) << words;
        // Whether a directory was given is compared apart from its text, because "--ex=" gives an
        // empty directory, which must differ from none at all.
        EXPECT_EQ(got.extract_to == nullptr, c.extract_to == nullptr) << words;
        if (got.extract_to != nullptr && c.extract_to != nullptr) {
            EXPECT_STREQ(got.extract_to, c.extract_to) << words;
        }
        EXPECT_EQ(operands_of(got), c.operands) << words;
    }
}

// Help and version win when met before anything wrong; a bad word met first
// is a usage error with getopt's own wording.
TEST(InspectArguments, HelpVersionAndErrorsInTheOrderMet) {
    // "--he" is a prefix of --help and wins over the bogus option after it. "--" alone is a run
    // with no operands, while "---" is an unknown long option.
    struct {
        std::vector<const char*> words;
        action what;
        std::string error;
    } cases[] = {
        {{"-h"}, action::help, ""},
        {{"--he", "--bogus"}, action::help, ""},
        {{"image.gba", "-V"}, action::version, ""},
        {{"-cV"}, action::version, ""},
        {{"--version=1"}, action::usage_error, "romweld-ls: option '--version' doesn't allow an argument"},
        {{"-z", "-h"}, action::usage_error, "romweld-ls: invalid option -- 'z'"},
        {{"-cz"}, action::usage_error, "romweld-ls: invalid option -- 'z'"},
        {{"--bogus", "-h"}, action::usage_error, "romweld-ls: unrecognized option '--bogus'"},
        {{"--"}, action::run, ""},
        {{"---"}, action::usage_error, "romweld-ls: unrecognized option '---'"},
        {{"image.gba", "-x"}, action::usage_error, "romweld-ls: option requires an argument -- 'x'"},
        {{"image.gba", "--extract"}, action::usage_error, "romweld-ls: option '--extract' requires an argument"},
    };
    for (const auto& c : cases) {
        inspect_arguments got = read(c.words);
        EXPECT_EQ(got.what, c.what) << c.words[0];
        EXPECT_EQ(got.error, c.error) << c.words[0];
    }
}

}  // namespace
