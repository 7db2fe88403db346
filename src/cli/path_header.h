// The header of packed paths (-H): a C/C++ header with one macro per packed
// file and directory, whose value is its path, and the list of them all, so
// that a program naming a path that is not in the tree fails to compile and
// can check at start that every name it uses is in the mounted image.
//
// For the tree music/title.bin it reads:
//   #define ROMWELD_PATH_MUSIC "music"
//   #define ROMWELD_PATH_MUSIC_TITLE_BIN "music/title.bin"
//   #define ROMWELD_PATHS_COUNT 2
//   #define ROMWELD_PATHS ROMWELD_PATH_MUSIC, ROMWELD_PATH_MUSIC_TITLE_BIN, 0
// (the last one over several lines, one path a line), inside an include
// guard. No path appears in a comment, so no name can end one early.
// ROMWELD_PATHS is an initializer list ending in a null pointer, so it is
// never empty, even for an empty tree.
#ifndef ROMWELD_CLI_PATH_HEADER_H
#define ROMWELD_CLI_PATH_HEADER_H

#include <string>
#include <vector>

namespace romweld {

// The macro naming a path relative to the root: "ROMWELD_PATH_", then each
// byte of the path, ASCII letters upper-cased, digits kept, and every other
// byte ('/', '.', '-', a space, any byte above 0x7F) written '_'. Runs are
// not collapsed: "a..b" and "a.b" name different paths.
std::string path_identifier(const char* relative_path);

// The path as a C and C++ string literal, quotes included: printable ASCII as
// it is, '"', '\\' and '?' (no trigraph can form) escaped with a backslash,
// every other byte as a three-digit octal escape.
std::string c_string_literal(const char* path);

// The whole header for these paths, in this order.
std::string path_header_text(const std::vector<std::string>& paths);

// Records a packed path. A second path with the identifier of an earlier one
// ends the run naming both: the header could define only one of them.
void record_packed_path(const char* relative_path);

// Writes the header of the recorded paths to header_path, unless the file
// already holds exactly that text: its time then stays as it was, so code
// that includes it is not rebuilt when only the contents of assets change.
// A new text goes to header_path plus ".tmp" and is renamed over the file.
void write_path_header(const char* header_path);

}  // namespace romweld

#endif  // ROMWELD_CLI_PATH_HEADER_H
