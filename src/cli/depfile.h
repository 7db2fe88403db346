// The dependency file (-d): a Make-syntax rule naming everything a build
// read, so that Make, Ninja and CMake rebuild the image when any of it
// changes, appears or disappears.
//
// Asset names come from whoever made the tree, and GNU make reads a rule
// line as Make code: a name could otherwise assign a variable (even run a
// shell command through "!="), be globbed, or be split. So a path is written
// only when its word means exactly that path to GNU make, Ninja and CMake's
// reader of dependency files; any other path is left out and the image is
// made to depend on a file that can never exist instead, so such a tree is
// packed at every build: never stale, never broken, and nothing is run.
#ifndef ROMWELD_CLI_DEPFILE_H
#define ROMWELD_CLI_DEPFILE_H

#include <optional>
#include <string>
#include <string_view>

namespace romweld {

// The word that names path in a dependency file, or nothing when no word
// names it safely. A word is made of ASCII letters and digits, '/', '.', '_',
// '-', '+', ',', '@', '~', spaces (written "\ ") and bytes from 0x80 up
// (except 0x85 and 0xA0, which some C libraries call spaces); the host's
// separators are written '/'. Some shapes are refused too: an empty path, a
// path starting with '-' (Make's -lNAME), '~' (Make's home directory) or a
// space, or ending with a space, a name starting with '.' and holding no '/'
// (Make's special targets and suffix rules; "." and ".." are fine), and ".."
// after a directory name (Ninja and CMake remove both as text, which is
// wrong when that directory is a link).
std::optional<std::string> dependency_word(std::string_view path);

// The word that names the output as the target of the rule: as
// dependency_word, and also with any of ' " ! < > ` { } ^ ( ), which GNU
// make takes as they are in a target (a project directory may well be
// "Bob's game"), but not ending with ')', an archive member to Make. Ninja's
// reader drops those bytes; it then takes the file as describing another
// output and rebuilds the image every time, or (deps = gcc) reads no target.
std::optional<std::string> target_word(std::string_view path);

// Records one input of the build, in the order they are read.
void record_input(const char* path);

// Writes "target: inputs..." and then an empty rule for each input, so that
// an input removed since the build repacks instead of stopping Make with "No
// rule to make target". When an input has no word, one more input stands for
// all such: the target's path followed by "/romweld-unlisted-inputs", which
// never exists because the target is a file. The target must have a word
// (check with target_word before the build). The file is written under a
// temporary name (the path and ".tmp") and renamed over the dependency file
// only once it is complete.
void write_depfile(const char* depfile_path, const char* target_path);

}  // namespace romweld

#endif  // ROMWELD_CLI_DEPFILE_H
