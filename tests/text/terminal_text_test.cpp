/*
 * Checks the terminal escaping. escape_for_terminal is run over a table of raw and escaped
 * strings, and escape_host_path against the host's own separator. may_need_escape is checked to
 * never answer false for text that escaping would change.
 */
#include "text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"

namespace {

// Backslashes double, and tab, newline and carriage return take letter escapes. Other control
// bytes, and bytes outside well-formed UTF-8, become a backslash and three octal digits.
// Well-formed sequences pass unchanged, except in the c1 case.
TEST(EscapeForTerminal, EscapesEverythingATerminalWouldActOn) {
    struct {
        std::string raw, escaped;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
        {"back\\slash", "back\\\\slash"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b[31mred", "\\033[31mred"},
        {"del\x7f", "del\\177"},
        {"c1 \xC2\x9B"
         "csi",
         "c1 \\302\\233csi"},
        {"lone \x9B byte", "lone \\233 byte"},
        {"cut \xE2\x82", "cut \\342\\202"},
        {"overlong \xC0\xAF", "overlong \\300\\257"},
        {"surrogate \xED\xA0\x80", "surrogate \\355\\240\\200"},
    };
    for (const auto& c : cases) EXPECT_EQ(romweld::escape_for_terminal(c.raw), c.escaped) << c.escaped;
}

// A host path keeps its separators readable; control bytes in it are still
// escaped.
TEST(EscapeHostPath, KeepsTheHostSeparator) {
    if (romweld::host::is_separator('\\'))
        EXPECT_EQ(romweld::escape_host_path("C:\\games\\a\nb.gba"), "C:\\games\\a\\nb.gba");
    else
        EXPECT_EQ(romweld::escape_host_path("games/a\\b\nc.gba"), "games/a\\\\b\\nc.gba");
}

// The quick test never lets a byte through that escaping would change.
TEST(MayNeedEscape, FalseOnlyForTextEscapingLeavesAlone) {
    for (const char* text : {"plain name.txt", "a/b-c_d.e", "", "~!@#$%^&*()[]{}<>?,;:'\"`|=+"})
        EXPECT_FALSE(romweld::may_need_escape(text)) << text;
    // This tries every single byte from 1 to 255: any byte the quick test lets through must come
    // back from escaping unchanged.
    for (int byte = 1; byte < 256; ++byte) {
        std::string text(1, static_cast<char>(byte));
        if (!romweld::may_need_escape(text)) {
            EXPECT_EQ(romweld::escape_for_terminal(text), text) << byte;
        }
    }
    for (const char* text : {"back\\slash", "esc\x1b", "del\x7f", "caf\xC3\xA9", "tab\t"})
        EXPECT_TRUE(romweld::may_need_escape(text)) << text;
}

}  // namespace
