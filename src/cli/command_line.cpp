#include "cli/command_line.h"

#include <cstring>

#include "cli/messages.h"
#include "compress/compression_rule.h"
#include "pattern/path_pattern.h"

namespace romweld {

namespace {

// A malformed rule stops the run here, before anything is written.
void add_compression_rule(build_settings& settings, const char* text) {
    compression_rule rule;
    std::string error = parse_compression_rule(text, rule);
    if (!error.empty()) fatal("-z %s: %s.", text, error.c_str());
    settings.compression_rules.push_back(std::move(rule));
}

}  // namespace

build_settings parse_command_line(int argc, const char* const* argv) {
    build_settings settings;
    int next = 1;
    if (next >= argc) usage();
    while (next < argc && argv[next][0] == '-') {
        if (std::strcmp(argv[next], "--help") == 0) help();
        if (std::strcmp(argv[next], "--version") == 0) version();
        const char* exclude_pattern = nullptr;
        const char* compression_rule_text = nullptr;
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
            case 'z': selected = &compression_rule_text; break;
            default: usage();
        }
        if (next + 1 >= argc) usage();
        *selected = argv[next + 1];
        next += 2;
        if (exclude_pattern != nullptr) {
            if (const char* error = pattern_error(exclude_pattern)) fatal("-x %s: %s.", exclude_pattern, error);
            settings.exclude_patterns.push_back(exclude_pattern);
        }
        if (compression_rule_text != nullptr) add_compression_rule(settings, compression_rule_text);
    }
    if (next >= argc) usage();
    settings.root_path = argv[next];
    // Options must come before the root: a word after it is a mistake (an
    // -o there would otherwise be dropped and output.gba written).
    if (next + 1 < argc) usage();
    // A mistake the three usage lines do not cover gets a line of its own.
    if (settings.names_only && settings.header_path == nullptr) fatal("-n needs -H FILE.");
    return settings;
}

}  // namespace romweld
