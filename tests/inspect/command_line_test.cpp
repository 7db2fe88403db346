#include "inspect/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using romweld::inspect_arguments;
using action = inspect_arguments::action;

inspect_arguments read(std::vector<const char*> words) {
    words.insert(words.begin(), "romweld-ls");
    return romweld::read_inspect_arguments(static_cast<int>(words.size()), words.data());
}

std::string operands_of(const inspect_arguments& arguments) {
    std::string out;
    for (const char* operand : arguments.operands) out += std::string(out.empty() ? "" : " ") + operand;
    return out;
}

// Every spelling getopt_long accepts for the options scripts use: bundled,
// attached, separate, '=', abbreviated, after the operands, and "--".
TEST(InspectArguments, ReadsEverySpellingGetoptAccepts) {
    struct {
        std::vector<const char*> words;
        bool check, json, force;
        const char* extract_to;
        std::string operands;
    } cases[] = {
        {{"image.gba"}, false, false, false, nullptr, "image.gba"},
        {{"-c", "image.gba"}, true, false, false, nullptr, "image.gba"},
        {{"image.gba", "--check"}, true, false, false, nullptr, "image.gba"},
        {{"--ch", "image.gba"}, true, false, false, nullptr, "image.gba"},
        {{"-sj", "image.gba"}, false, true, false, nullptr, "image.gba"},
        {{"-j", "image.gba", "music"}, false, true, false, nullptr, "image.gba music"},
        {{"--json", "image.gba", "music"}, false, true, false, nullptr, "image.gba music"},
        {{"-x", "out", "image.gba"}, false, false, false, "out", "image.gba"},
        {{"-xout", "image.gba"}, false, false, false, "out", "image.gba"},
        {{"-fxout", "image.gba"}, false, false, true, "out", "image.gba"},
        {{"--extract", "out", "-f", "image.gba"}, false, false, true, "out", "image.gba"},
        {{"--extract=out", "image.gba", "--force"}, false, false, true, "out", "image.gba"},
        {{"--ex=", "image.gba"}, false, false, false, "", "image.gba"},
        {{"-x", "-c", "image.gba"}, false, false, false, "-c", "image.gba"},
        {{"--", "-c", "--json"}, false, false, false, nullptr, "-c --json"},
        {{"-j", "-", "--"}, false, true, false, nullptr, "-"},
    };
    for (const auto& c : cases) {
        std::string words;
        for (const char* word : c.words) words += std::string(word) + " ";
        inspect_arguments got = read(c.words);
        EXPECT_EQ(got.what, action::run) << words << got.error;
        EXPECT_EQ(got.check, c.check) << words;
        EXPECT_EQ(got.sizes, std::string(c.words[0]) == "-sj") << words;
        EXPECT_EQ(got.json, c.json) << words;
        EXPECT_EQ(got.force, c.force) << words;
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
