// romweld-ls's command line, read the way GNU getopt_long reads one, so
// that scripts keep working on every host: options and operands in any
// order, short options bundled (-jc), an option's argument attached or in
// the next word (-xDIR, -x DIR, --extract=DIR, --extract DIR), a long option
// shortened to any unique prefix (--ch), and "--" ending the options.
#ifndef ROMWELD_INSPECT_COMMAND_LINE_H
#define ROMWELD_INSPECT_COMMAND_LINE_H

#include <string>
#include <vector>

namespace romweld {

struct inspect_arguments {
    // What the command line asks for: a run, or help or the version (the
    // first one met wins, as options are read left to right), or nothing
    // sound (error then says why, in the words getopt uses).
    enum class action { run, help, version, usage_error };
    action what = action::run;
    std::string error;
    bool check = false, sizes = false, json = false, force = false, raw = false;
    const char* extract_to = nullptr;
    std::vector<const char*> operands;
};

// Reads argv[1..argc-1]. Only the words themselves are checked here; which
// combinations make sense is the caller's to decide.
inspect_arguments read_inspect_arguments(int argc, const char* const* argv);

}  // namespace romweld

#endif  // ROMWELD_INSPECT_COMMAND_LINE_H
