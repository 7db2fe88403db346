// The dependency file (-d): a Make-syntax rule naming everything a build
// read, so that Make, Ninja and CMake rebuild the image when any of it
// changes, appears or disappears.
#ifndef ROMWELD_CLI_DEPFILE_H
#define ROMWELD_CLI_DEPFILE_H

#include <string>

namespace romweld {

// A path as a word of a Make rule. A space or tab and '#' are escaped with a
// backslash (backslashes right before one are doubled), '$' is written "$$".
// Make cannot quote ';' or a line break, and CMake's reader of dependency
// files turns Make's "\:" into "/:" and then writes a bare ':' into its own
// makefiles, which stops Make: each of the three stands as the wildcard '?',
// which Make matches against the real name. (Ninja reads a '?' as the end of
// a name, so such an image is packed again at every build, never missed.)
std::string make_escape(const char* path);

// Records one input of the build, in the order they are read.
void record_input(const char* path);

// Writes "target: inputs..." and then an empty rule for each input, so that
// an input removed since the build repacks instead of stopping Make with "No
// rule to make target". The file is written under a temporary name (the path
// and ".tmp") and renamed over the dependency file only once it is complete.
void write_depfile(const char* depfile_path, const char* target);

}  // namespace romweld

#endif  // ROMWELD_CLI_DEPFILE_H
