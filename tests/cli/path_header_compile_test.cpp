// The header romweld -H writes, compiled for real: as C99 and C++17 with
// every warning an error, included by two translation units of one program,
// on a tree whose names hold every byte that could break a literal or a
// comment. The program prints the paths it was compiled with; they must be
// the packed paths byte for byte. A program naming a path that is not in the
// tree must not compile.
#include <gtest/gtest.h>

#include "support/fixture_tree.h"
#include "support/process.h"

namespace {

using namespace test_support;

const char* const MAIN_SOURCE = R"(#include <stdio.h>
#include <string.h>
#include "paths.h"

int title_is_known(void);

static const char *const compiled_paths[] = {ROMWELD_PATHS};

int main(void) {
    unsigned i;
    if (compiled_paths[ROMWELD_PATHS_COUNT] != 0 || !title_is_known()) return 2;
    for (i = 0; i < ROMWELD_PATHS_COUNT; ++i) fwrite(compiled_paths[i], 1, strlen(compiled_paths[i]) + 1, stdout);
    return 0;
}
)";

const char* const OTHER_SOURCE = R"(#include <string.h>
#include "paths.h"

int title_is_known(void) { return strcmp(ROMWELD_PATH_MUSIC_TITLE_BIN, "music/title.bin") == 0; }
)";

const char* const MISSPELT_SOURCE = R"(#include "paths.h"

const char* title(void) { return ROMWELD_PATH_MUSIC_TITEL_BIN; }
)";

class PathHeaderCompile : public ::testing::Test {
protected:
    void SetUp() override {
        // Sorted as romweld lists them: by bytes, a directory before its
        // entries.
        const std::vector<std::string> files = {
            "a*/b",         // "*/" would end a comment
            "back\\",       // a trailing backslash would splice lines
            "caf\xc3\xa9",  // bytes above 0x7F
            "music/title.bin",
            "say \"hi\"",
            "two\nlines",
            "what?\?=",  // a trigraph in C99
        };
        for (const std::string& file : files) write_file(dir_ / "root" / file, std::string("x"));
        expected_ = {"a*",         "a*/b",       "back\\",  "caf\xc3\xa9", "music", "music/title.bin",
                     "say \"hi\"", "two\nlines", "what?\?="};
        write_text("main.c", MAIN_SOURCE);
        write_text("other.c", OTHER_SOURCE);
        write_text("misspelt.c", MISSPELT_SOURCE);
        process_result pack =
            run_process({ROMWELD_BINARY, "-n", "-q", "-H", (dir_ / "paths.h").string(), (dir_ / "root").string()});
        ASSERT_EQ(pack.status, 0) << pack.err;
        EXPECT_EQ(pack.out, "");
    }
    void write_text(const std::string& name, const char* text) { write_file(dir_ / name, std::string(text)); }
    fs::path in_dir(const std::string& name) const { return dir_ / name; }

    // Compiles the sources into a program with every warning an error.
    process_result compile(const std::vector<std::string>& language, const std::vector<std::string>& sources,
                           const std::string& program) {
        std::vector<std::string> words = language;
        for (const char* flag : {"-Wall", "-Wextra", "-pedantic", "-Werror"}) words.emplace_back(flag);
        for (const std::string& source : sources) words.push_back(in_dir(source).string());
        words.insert(words.end(), {"-o", in_dir(program).string()});
        return run_process(words);
    }

    std::string expected_output() const {
        std::string out;
        for (const std::string& path : expected_) out += path + '\0';
        return out;
    }

    temp_dir dir_;
    std::vector<std::string> expected_;
};

TEST_F(PathHeaderCompile, CompilesCleanAndHoldsEveryPath) {
    const struct {
        const char* name;
        std::vector<std::string> language;
    } languages[] = {
        {"C99", {ROMWELD_C_COMPILER, "-std=c99"}},
        {"C++17", {ROMWELD_CXX_COMPILER, "-std=c++17", "-x", "c++"}},
    };
    for (const auto& language : languages) {
        process_result built = compile(language.language, {"main.c", "other.c"}, "program");
        ASSERT_EQ(built.status, 0) << language.name << ":\n" << built.err;
        EXPECT_EQ(built.err, "") << language.name;
        process_result run = run_process({in_dir("program").string()});
        EXPECT_EQ(run.status, 0) << language.name;
        EXPECT_EQ(run.out, expected_output()) << language.name;
    }
}

TEST_F(PathHeaderCompile, PathNotInTheTreeDoesNotCompile) {
    const std::vector<std::vector<std::string>> languages = {
        {ROMWELD_C_COMPILER, "-std=c99", "-c"},
        {ROMWELD_CXX_COMPILER, "-std=c++17", "-x", "c++", "-c"},
    };
    for (const auto& language : languages) {
        process_result built = compile(language, {"misspelt.c"}, "misspelt.o");
        EXPECT_NE(built.status, 0) << language[0];
        EXPECT_NE(built.err.find("ROMWELD_PATH_MUSIC_TITEL_BIN"), std::string::npos) << built.err;
    }
}

}  // namespace
