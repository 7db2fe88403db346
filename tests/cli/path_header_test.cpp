/*
 * Checks the three functions behind the -H header: path_identifier turns a packed path into a
 * macro name, c_string_literal turns it into a quoted C literal, and path_header_text builds the
 * whole header from a list of paths. The first two tests are tables of path and expected text, and
 * each failure message names the input path.
 */
#include "cli/path_header.h"

#include <gtest/gtest.h>

namespace {

// The cases show the rule: the name starts with ROMWELD_PATH_, letters are upper-cased, and digits
// and '_' are kept. Every other byte becomes one '_', including each byte of a multi-byte UTF-8
// character, so "caf\xc3\xa9" ends in two underscores. As a result, "a.b" and "a_b" get the same
// name.
TEST(PathHeader, IdentifierRule) {
    const struct {
        const char* path;
        const char* identifier;
    } cases[] = {
        {"music/title.bin", "ROMWELD_PATH_MUSIC_TITLE_BIN"},
        {"music", "ROMWELD_PATH_MUSIC"},
        {"Gfx/Tiles01.4bpp", "ROMWELD_PATH_GFX_TILES01_4BPP"},
        {"1-1.lvl", "ROMWELD_PATH_1_1_LVL"},
        {"a..b", "ROMWELD_PATH_A__B"},
        {".keep", "ROMWELD_PATH__KEEP"},
        {"my file (2).txt", "ROMWELD_PATH_MY_FILE__2__TXT"},
        {"caf\xc3\xa9", "ROMWELD_PATH_CAF__"},
        {"a_b", "ROMWELD_PATH_A_B"},
        {"zZ09", "ROMWELD_PATH_ZZ09"},
        {"`{|}~@[", "ROMWELD_PATH________"},
    };
    for (const auto& c : cases) EXPECT_EQ(romweld::path_identifier(c.path), c.identifier) << c.path;
}

// Every byte a name can hold reads back the same from the literal, and the
// literal can neither end early, form a trigraph nor splice a line.
TEST(PathHeader, StringLiteral) {
    const struct {
        const char* path;
        const char* literal;
    } cases[] = {
        {"music/title.bin", "\"music/title.bin\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\", "\"back\\\\\""},
        {"what?\?=", "\"what\\?\\?=\""},
        {"*/ end", "\"*/ end\""},
        {"tab\tnew\nline", "\"tab\\011new\\012line\""},
        {"\x01"
         "7",
         "\"\\0017\""},
        {"caf\xc3\xa9", "\"caf\\303\\251\""},
        {"\x7f~", "\"\\177~\""},
    };
    for (const auto& c : cases) EXPECT_EQ(romweld::c_string_literal(c.path), c.literal) << c.path;
}

TEST(PathHeader, Text) {
    // The macros come in the order the paths were given. The ROMWELD_PATHS list continues over
    // lines with a trailing backslash and ends in 0.
    EXPECT_EQ(romweld::path_header_text({"music", "music/title.bin"}),
              "/* The paths romweld packed, made by romweld -H: one macro per file and\n"
              " * directory, then their count and all of them for an array initializer,\n"
              " * ending in a null pointer. Written again only when this text changes. */\n"
              "#ifndef ROMWELD_PATHS_H\n"
              "#define ROMWELD_PATHS_H\n"
              "\n"
              "#define ROMWELD_PATH_MUSIC \"music\"\n"
              "#define ROMWELD_PATH_MUSIC_TITLE_BIN \"music/title.bin\"\n"
              "\n"
              "#define ROMWELD_PATHS_COUNT 2\n"
              "#define ROMWELD_PATHS \\\n"
              "    ROMWELD_PATH_MUSIC, \\\n"
              "    ROMWELD_PATH_MUSIC_TITLE_BIN, \\\n"
              "    0\n"
              "\n"
              "#endif\n");
    // An empty tree still gives a list an initializer can hold.
    const std::string empty = romweld::path_header_text({});
    EXPECT_NE(empty.find("#define ROMWELD_PATHS_COUNT 0\n#define ROMWELD_PATHS \\\n    0\n"), std::string::npos);
}

}  // namespace
