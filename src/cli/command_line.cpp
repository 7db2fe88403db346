#include "cli/command_line.h"

#include <cstring>

#include "cli/messages.h"
#include "pattern/path_pattern.h"

namespace romweld {

build_settings parse_command_line(int argc, const char* const* argv) {
    build_settings settings;
    int next = 1;
    if (next >= argc) usage();
    while (next < argc && argv[next][0] == '-') {
        if (std::strcmp(argv[next], "--help") == 0) help();
        if (std::strcmp(argv[next], "--version") == 0) version();
        const char* exclude_pattern = nullptr;
        const char** selected = nullptr;
        switch (argv[next][1]) {
            case 'h': help();
            case 'q':
                settings.quiet = true;
                ++next;
                continue;
            case 'n':
                settings.names_only = true;
                ++next;
                continue;
            case 'o': selected = &settings.output_image_path; break;
            case 's': selected = &settings.system_image_path; break;
            case 'd': selected = &settings.depfile_path; break;
            case 'H': selected = &settings.header_path; break;
            case 'x': selected = &exclude_pattern; break;
            default: usage();
        }
        if (next + 1 >= argc) usage();
        *selected = argv[next + 1];
        next += 2;
        if (exclude_pattern != nullptr) {
            if (const char* error = pattern_error(exclude_pattern)) fatal("-x %s: %s.", exclude_pattern, error);
            settings.exclude_patterns.push_back(exclude_pattern);
        }
    }
    if (next >= argc || (settings.names_only && settings.header_path == nullptr)) usage();
    settings.root_path = argv[next];
    // Options must come before the root: a word after it is a mistake (an
    // -o there would otherwise be dropped and output.gba written).
    if (next + 1 < argc) usage();
    return settings;
}

}  // namespace romweld
