// Text as it reaches a terminal: names and paths from a tree or an image may
// hold bytes a terminal acts on (ESC starts a control sequence, BEL rings, a
// newline forges a line). Both romweld and romweld-ls print them through here.
#ifndef ROMWELD_TEXT_TERMINAL_TEXT_H
#define ROMWELD_TEXT_TERMINAL_TEXT_H

#include <string>
#include <string_view>

namespace romweld {

// The text with every byte a terminal could act on written as an escape, as
// ls -b does: "\\" for a backslash, \a \b \t \n \v \f \r for those controls,
// and a backslash with three octal digits for any other control byte, for
// DEL, for the bytes of C1 controls (U+0080 to U+009F) and for every byte
// that is not part of a valid UTF-8 sequence. Printable UTF-8 passes as is.
std::string escape_for_terminal(std::string_view text);

// False when escape_for_terminal would return the text unchanged for sure:
// printable ASCII without a backslash. A quick test for the common case.
bool may_need_escape(std::string_view text);

// A path on this host escaped the same way, except that where the backslash
// is a separator (Windows) it stays as it is.
std::string escape_host_path(std::string_view path);

}  // namespace romweld

#endif  // ROMWELD_TEXT_TERMINAL_TEXT_H
