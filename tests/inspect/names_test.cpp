/*
 * Table-driven tests for the name helpers escape_for_json, fold_case, windows_name_problem and
 * is_plain_name. Each case pairs an input with the expected outcome, and each loop streams the
 * input into the failure message, so a broken row names itself.
 */
#include "inspect/names.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeForJson, GivesValidJsonStrings) {
    struct {
        std::string raw, escaped;
    } cases[] = {
        {"a/b.txt", "a/b.txt"},
        {"quote\" back\\", "quote\\\" back\\\\"},
        {"ctl\x01\n\x1b", "ctl\\u0001\\u000a\\u001b"},
        {"c1 \xC2\x85", "c1 \\u0085"},
        {"bad \xFF", "bad \xEF\xBF\xBD"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    // The expected escaped form is printed on failure because it stays readable where the raw
    // bytes may not.
    for (const auto& c : cases) EXPECT_EQ(romweld::escape_for_json(c.raw), c.escaped) << c.escaped;
}

// Only equality of the two folded results is compared, so the test holds for whatever form
// fold_case produces. The rows marked false check that folding never merges distinct characters.
TEST(FoldCase, NamesThatOneCaseInsensitiveFileBecomes) {
    struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"README.md", "readme.MD", true},
        {"\xC3\x84pfel", "\xC3\xA4pfel", true},  // Latin-1
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x82\xC3\x93"
         "D\xC5\xB9",
         true},                          // Latin Extended-A
        {"\xCE\xA3", "\xCF\x83", true},  // Greek sigma
        {"\xD0\x96", "\xD0\xB6", true},  // Cyrillic zhe
        {"\xD0\x81", "\xD1\x91", true},  // Cyrillic yo
        {"a", "b", false},
        {"\xC3\x97", "\xC3\xB7", false},  // multiplication and division signs
        {"x\xFF", "X\xFF", true},         // invalid bytes kept as they are
    };
    for (const auto& c : cases)
        EXPECT_EQ(romweld::fold_case(c.a) == romweld::fold_case(c.b), c.same) << c.a << " " << c.b;
}

// Device names are refused in any letter case and with any extension, even with a space before the
// dot. Longer names that merely start with one (CONSOLE, COM10, icon, con_) pass. Reserved
// punctuation, control bytes and a trailing dot or space are refused, while a leading dot or space
// and non-ASCII letters are allowed.
TEST(WindowsNameProblem, RefusesWhatWindowsWouldChange) {
    struct {
        std::string name;
        bool refused;
    } cases[] = {
        {"CON", true},          {"con", true},         {"Con.txt", true},       {"NUL.tar.gz", true},
        {"aux", true},          {"PRN", true},         {"COM1", true},          {"lpt9.log", true},
        {"COM0", true},         {"COM\xC2\xB9", true}, {"COM1 .txt", true},     {"CONIN$", true},
        {"CONSOLE", false},     {"COM10", false},      {"LPT", false},          {"icon", false},
        {"con_", false},        {"a:b", true},         {"stream::$DATA", true}, {"back\\slash", true},
        {"what?", true},        {"star*", true},       {"pipe|", true},         {"less<", true},
        {"quote\"", true},      {"ctl\x01", true},     {"trailing.", true},     {"trailing ", true},
        {"..x.", true},         {"ok.txt", false},     {".hidden", false},      {" leading space", false},
        {"caf\xC3\xA9", false},
    };
    // Only whether a reason is returned is tested, not its wording.
    for (const auto& c : cases) EXPECT_EQ(romweld::windows_name_problem(c.name) != nullptr, c.refused) << c.name;
}

// A backslash is accepted here, so this check treats only '/' and NUL as leaving the directory.
TEST(IsPlainName, RefusesNamesThatLeaveTheirDirectory) {
    for (const char* name : {"", ".", "..", "a/b", "/"}) EXPECT_FALSE(romweld::is_plain_name(name)) << name;
    // The length argument keeps the embedded NUL; built from a const char* the string would stop
    // at it and test just "a".
    EXPECT_FALSE(romweld::is_plain_name(std::string("a\0b", 3)));
    for (const char* name : {"a", "...", ".x", "a b", "a\\b"}) EXPECT_TRUE(romweld::is_plain_name(name)) << name;
}

}  // namespace
