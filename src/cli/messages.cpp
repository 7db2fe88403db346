#include "cli/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/host.h"

namespace romweld {

namespace {

void print_usage(std::FILE* stream) {
    std::fprintf(stream, "Usage: %s [options] {file system root}\n", PROGRAM_NAME);
    std::fputs("options:\t-s {system GBA file}\n", stream);
    std::fputs("\t\t-o {output GBA file}\n", stream);
}

// Standard output is buffered: a write that failed shows only at the flush.
[[noreturn]] void finish_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) report_system_error("stdout");
    std::exit(0);
}

}  // namespace

void usage() {
    print_usage(stderr);
    std::exit(1);
}

// Help is the usage text itself, on standard output: scripts that read it
// see the same three lines as ever. -d is described in the manual.
void help() {
    print_usage(stdout);
    finish_stdout();
}

void version() {
    std::printf("%s %s\n", PROGRAM_NAME, ROMWELD_VERSION);
    finish_stdout();
}

void fatal(const char* format, ...) {
    std::fprintf(stderr, "%s: ", PROGRAM_NAME);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::exit(1);
}

void report_system_error(const char* name) {
    report_failure(name, host::error_text(errno).c_str());
}

void report_failure(const char* name, const char* description) {
    if (name != nullptr && name[0] != '\0')
        std::fprintf(stderr, "%s: %s\n", name, description);
    else
        std::fprintf(stderr, "%s\n", description);
    std::exit(1);
}

}  // namespace romweld
