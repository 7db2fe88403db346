/*
 * Tests romweld::path_matches and romweld::pattern_error in four ways: a table of pattern and path
 * pairs, a table of malformed and sound patterns, inputs with many stars that must finish quickly,
 * and 20000 random pairs checked against a slow recursive matcher defined here. The recursive
 * matcher splits pattern and path at '/' with components, then reference_path matches the
 * component lists and hands single components to reference_component. The random test uses a fixed
 * seed, so every run checks the same cases.
 */
#include "pattern/path_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One table row: a pattern, a path, and whether path_matches must accept the pair.
struct match_case {
    const char* pattern;
    const char* path;
    bool matches;
};

TEST(PathPattern, MatchTable) {
    const match_case cases[] = {
        // Literal components and literal dots.
        {"a.map", "a.map", true},
        {"a.map", "a_map", false},
        {"*.map", "amap", false},
        {"a.map", "x/a.map", false},
        {"music/title.bin", "music/title.bin", true},
        {"music/title.bin", "music/title.bin2", false},
        {"music", "music/title.bin", false},
        {"Title.bin", "title.bin", false},
        // '*' within one component, never across '/'.
        {"*", "title.bin", true},
        {"*", "music/title.bin", false},
        {"*.bin", "title.bin", true},
        {"*.bin", ".bin", true},
        {"*.bin", "music/title.bin", false},
        {"music/*", "music/title.bin", true},
        {"music/*", "music/sfx/a.bin", false},
        {"m*c/*.bin", "music/title.bin", true},
        {"*", ".DS_Store", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc/d", false},
        {"a**b", "aXXb", true},
        {"a**b", "aX/Xb", false},
        // '?' takes exactly one byte, never '/'.
        {"?.bin", "a.bin", true},
        {"?.bin", "ab.bin", false},
        {"?.bin", ".bin", false},
        {"a?b", "a/b", false},
        // Sets, ranges, negation, literal members.
        {"[abc].bin", "b.bin", true},
        {"[abc].bin", "d.bin", false},
        {"tile[0-9].bin", "tile7.bin", true},
        {"tile[0-9].bin", "tileA.bin", false},
        {"[!0-9]*", "x1", true},
        {"[!0-9]*", "1x", false},
        {"[^a]", "b", true},
        {"[^a]", "a", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "x", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[*]", "*", true},
        {"[*]", "x", false},
        {"[?]", "a", false},
        {"[a-cx-z]", "y", true},
        {"[a-cx-z]", "m", false},
        {"[\x80-\xff]", "\xe9", true},
        {"[.]*", ".keep", true},
        // '**' in front: any number of components, none included.
        {"**", "a", true},
        {"**", "a/b/c", true},
        {"**/*.map", "a.map", true},
        {"**/*.map", "x/y/a.map", true},
        {"**/*.map", "x/y/a.mapx", false},
        {"**/.DS_Store", ".DS_Store", true},
        {"**/.DS_Store", "gfx/.DS_Store", true},
        // '**' in the middle.
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/x/y/c", false},
        {"a/**/b", "b", false},
        {"a/**/b/*.s", "a/b/b/c.s", true},
        {"**/gfx/**/*.png", "levels/gfx/x/y.png", true},
        {"**/gfx/**/*.png", "gfx/y.png", true},
        {"**/gfx/**/*.png", "gfxy/y.png", false},
        // '**' at the end: everything below, not the directory itself.
        {"gfx/**", "gfx/a.bin", true},
        {"gfx/**", "gfx/x/y/a.bin", true},
        {"gfx/**", "gfx", false},
        {"gfx/**", "gfx2/a.bin", false},
        {"gfx/**", "music/gfx/a.bin", false},
        {"**/**", "a", true},
        // A malformed pattern matches nothing.
        {"[a", "[a", false},
        {"", "", false},
        {"a//b", "a/b", false},
    };
    // Streaming the pattern and path into the failure message names the exact row that failed.
    for (const auto& c : cases)
        EXPECT_EQ(romweld::path_matches(c.pattern, c.path), c.matches) << c.pattern << " vs " << c.path;
}

// pattern_error returns null for a sound pattern and otherwise a message, which must be longer
// than five characters.
TEST(PathPattern, Errors) {
    const struct {
        const char* pattern;
        bool malformed;
    } cases[] = {
        {"", true},      {"[", true},    {"a[bc", true},    {"[!", true},      {"[]", true},        {"[!]", true},
        {"[a/b]", true}, {"/a", true},   {"a/", true},      {"a//b", true},    {"/", true},         {"[z-a]", true},
        {"a]", false},   {"[]]", false}, {"**", false},     {"gfx/**", false}, {"**/*.map", false}, {"[a-z]?*", false},
        {"a**b", false}, {"\\", false},  {"[!a-]x", false}, {"[--/]", true},
    };
    for (const auto& c : cases) {
        const char* error = romweld::pattern_error(c.pattern);
        EXPECT_EQ(error != nullptr, c.malformed) << c.pattern << ": " << (error ? error : "(sound)");
        if (error != nullptr) {
            EXPECT_GT(std::string(error).size(), 5u);
        }
    }
}

// A matcher that retries every way of splitting the path among its stars
// takes exponential time on these and never finishes within the test's time
// limit; resuming from the latest star alone answers at once.
TEST(PathPattern, StarsDoNotBacktrackExponentially) {
    // The pattern is "*a" forty times and then "*b", and the name is 4000 'a' bytes with no 'b'.
    // The final "b" can never match, so a matcher that retries each split of the name among 41
    // stars could not finish.
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "*a";
    pattern += "*b";
    const std::string name(4000, 'a');
    std::string deep_pattern;
    for (int i = 0; i < 40; ++i) deep_pattern += "**/a/";
    deep_pattern += "b";
    std::string deep_path;
    for (int i = 0; i < 400; ++i) deep_path += "a/";
    deep_path += "a";

    EXPECT_FALSE(romweld::path_matches(pattern, name));
    EXPECT_TRUE(romweld::path_matches(pattern, name + "b"));
    EXPECT_FALSE(romweld::path_matches(deep_pattern, deep_path));
    EXPECT_TRUE(romweld::path_matches(deep_pattern, deep_path + "/b"));
}

// A plain recursive matcher, slow but plainly right, for the comparison.
bool reference_component(const std::string& p, const std::string& n) {
    // An empty pattern matches only an empty name. A star either takes nothing and drops out, or
    // takes one byte and stays: "a*" against "ab" takes 'a', then the star takes 'b' and matches
    // the empty rest.
    if (p.empty()) return n.empty();
    if (p[0] == '*') return reference_component(p.substr(1), n) || (!n.empty() && reference_component(p, n.substr(1)));
    if (n.empty()) return false;
    // For "[!a]x" the set accepts any byte but 'a'. find(']') gives 3, so matching continues with
    // "x" against the name's remaining bytes.
    if (p[0] == '[') {
        // The generator writes only "[ab]" and "[!a]".
        const bool in = p[1] == '!' ? n[0] != 'a' : (n[0] == 'a' || n[0] == 'b');
        const std::size_t close = p.find(']');
        return in && reference_component(p.substr(close + 1), n.substr(1));
    }
    // '?' or an equal literal byte takes exactly one byte of the name.
    return (p[0] == '?' || p[0] == n[0]) && reference_component(p.substr(1), n.substr(1));
}

// i indexes the pattern's components and j the path's components. A match requires both lists to
// be used up together.
bool reference_path(const std::vector<std::string>& p, std::size_t i, const std::vector<std::string>& n,
                    std::size_t j) {
    if (i == p.size()) return j == n.size();
    if (p[i] == "**") {
        // A trailing "**" after other components takes at least one.
        const bool trailing = i + 1 == p.size() && p.size() > 1;
        // Each k tries "**" taking the path components j to k-1, ending with all of the remaining
        // components.
        for (std::size_t k = j + (trailing ? 1 : 0); k <= n.size(); ++k)
            if (reference_path(p, i + 1, n, k)) return true;
        return false;
    }
    // A component other than "**" consumes exactly one path component.
    return j < n.size() && reference_component(p[i], n[j]) && reference_path(p, i + 1, n, j + 1);
}

// Splits at every '/' and keeps empty parts. "a//b" gives {"a", "", "b"}, and "" gives {""}, so
// the result is never empty.
std::vector<std::string> components(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t slash; (slash = text.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(text.substr(start, slash - start));
    parts.push_back(text.substr(start));
    return parts;
}

TEST(PathPattern, AgreesWithARecursiveMatcher) {
    // A fixed seed makes any failing pair reproducible.
    std::mt19937 random(20261212);
    const char* pattern_pieces[] = {"a", "b", "*", "?", "[ab]", "[!a]"};
    // Returns a value in [0, n), using the shared generator.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Paths have one to four components of one to four bytes drawn from "abc". Patterns never name
    // 'c', so literals and sets can fail on it.
    auto make_path = [&] {
        std::string path;
        for (int c = 0, count = 1 + pick(4); c < count; ++c) {
            if (c > 0) path += '/';
            for (int b = 0, length = 1 + pick(4); b < length; ++b) path += "abc"[pick(3)];
        }
        return path;
    };
    auto make_pattern = [&] {
        std::string pattern;
        for (int c = 0, count = 1 + pick(4); c < count; ++c) {
            if (c > 0) pattern += '/';
            // About one component in four is "**". The others are one to three pieces drawn from
            // a, b, *, ?, [ab] and [!a].
            if (pick(4) == 0) {
                pattern += "**";
                continue;
            }
            for (int b = 0, length = 1 + pick(3); b < length; ++b) pattern += pattern_pieces[pick(6)];
        }
        return pattern;
    };
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = make_pattern(), path = make_path();
        // The generator writes only well-formed patterns, so every one must pass pattern_error
        // before it is compared.
        ASSERT_EQ(romweld::pattern_error(pattern), nullptr) << pattern;
        const bool expected = reference_path(components(pattern), 0, components(path), 0);
        // Counts the pairs whose expected answer is a match.
        matched += expected;
        ASSERT_EQ(romweld::path_matches(pattern, path), expected) << pattern << " vs " << path;
    }
    // The comparison means something only if both answers occur often.
    EXPECT_GT(matched, 1000);
    // Requires between 1000 and 19000 of the 20000 pairs to match.
    EXPECT_LT(matched, 19000);
}

}  // namespace
