// Reading romweld's command line: options -s, -o and -d, each followed by a
// path, then the root directory.
#ifndef ROMWELD_CLI_COMMAND_LINE_H
#define ROMWELD_CLI_COMMAND_LINE_H

namespace romweld {

struct build_settings {
    const char* system_image_path = "system.gba";
    const char* output_image_path = "output.gba";
    const char* root_path = nullptr;
    const char* depfile_path = nullptr;  // -d: none unless asked for
};

// Parses argv (argv[0] is the program's own name). Only the second character
// of an option word counts; its value is the next word, taken verbatim.
// Nothing may follow the root. A bad command line ends in usage(); -h or
// --help in place of an option ends in help(), --version in version().
build_settings parse_command_line(int argc, const char* const* argv);

}  // namespace romweld

#endif  // ROMWELD_CLI_COMMAND_LINE_H
