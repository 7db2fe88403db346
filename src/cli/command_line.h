// Reading romweld's command line: options -s, -o, -d and -H, each followed by
// a path, -x followed by a pattern, -z by a compression rule, -q and -n
// alone, then the root directory.
#ifndef ROMWELD_CLI_COMMAND_LINE_H
#define ROMWELD_CLI_COMMAND_LINE_H

#include <vector>

#include "compress/compression_rule.h"

namespace romweld {

struct build_settings {
    const char* system_image_path = "system.gba";
    const char* output_image_path = "output.gba";
    const char* root_path = nullptr;
    const char* depfile_path = nullptr;               // -d: none unless asked for
    const char* header_path = nullptr;                // -H: none unless asked for
    std::vector<const char*> exclude_patterns;        // -x, in the order given
    bool quiet = false;                               // -q: no listing
    bool names_only = false;                          // -n: no image, only -H and -d
    std::vector<compression_rule> compression_rules;  // -z, in the order given
};

// Parses argv (argv[0] is the program's own name). Only the second character
// of an option word counts; its value, if it takes one, is the next word,
// taken verbatim. Nothing may follow the root. A bad command line ends in
// usage(); -n without -H, and a malformed -x pattern or -z rule, in a fatal
// message naming the mistake; -h or --help
// in place of an option ends in help(), --version in version().
build_settings parse_command_line(int argc, const char* const* argv);

}  // namespace romweld

#endif  // ROMWELD_CLI_COMMAND_LINE_H
