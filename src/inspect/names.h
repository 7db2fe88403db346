// Entry names as they leave an image: printed on a terminal, written as JSON,
// or created on a host file system that may fold case or reserve names.
#ifndef ROMWELD_INSPECT_NAMES_H
#define ROMWELD_INSPECT_NAMES_H

#include <string>
#include <string_view>

// escape_for_terminal and escape_host_path, shared with romweld.
#include "text/terminal_text.h"

namespace romweld {

// True for a name that can be a file name below a directory: not empty, not
// "." or "..", no '/' and no NUL.
bool is_plain_name(std::string_view name);

// The text as the inside of a JSON string: '"', '\\' and control characters
// escaped, C1 controls as \u0080 to \u009f, and each byte that is not part of
// a valid UTF-8 sequence replaced by U+FFFD.
std::string escape_for_json(std::string_view text);

// The name as a case-insensitive file system compares it: letters of ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic folded to lower case. Two
// names with equal folds land on one file there.
std::string fold_case(std::string_view name);

// Why Windows cannot hold the name as given, or nullptr: a reserved device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with or without an extension), a
// character Windows refuses in names (< > : " \ | ? * and control bytes; ':'
// would open an alternate data stream), or a trailing dot or space (which
// Windows strips, so the file would get another name).
const char* windows_name_problem(std::string_view name);

}  // namespace romweld

#endif
