#include "cli/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compress/compression_rule.h"
#include "host/host.h"
#include "text/terminal_text.h"

namespace romweld {

namespace {

void print_usage(std::FILE* stream) {
    std::fprintf(stream, "Usage: %s [options] {file system root}\n", PROGRAM_NAME);
    std::fputs("options:\t-s {system GBA file}\n", stream);
    std::fputs("\t\t-o {output GBA file}\n", stream);
}

// Help follows the three usage lines with one line for every option.
void print_options(std::FILE* stream) {
    const std::string methods = "store what matches as " + method_names() + "; repeatable";
    const struct {
        const char* words;
        const char* text;
    } options[] = {
        {"-s FILE", "the system ROM image, copied first (default system.gba)"},
        {"-o FILE", "the output ROM image (default output.gba)"},
        {"-d FILE", "also write a Make dependency file for the output"},
        {"-x PATTERN", "leave out what matches below the root; repeatable"},
        {"-z METHOD:PATTERN", methods.c_str()},
        {"-H FILE", "also write a C header naming every packed path"},
        {"-n", "write no image, only the -H header (and the -d file)"},
        {"-q", "print no listing"},
        {"-h, --help", "print this help and exit"},
        {"--version", "print the version and exit"},
    };
    for (const auto& option : options) std::fprintf(stream, "  %-17s  %s\n", option.words, option.text);
}

// Writes text on standard error with its control bytes escaped. Plain text
// is written as it is, without a copy: reporting a failed allocation must
// not allocate again.
void put_escaped(const char* text) {
    if (may_need_escape(text))
        std::fputs(escape_host_path(text).c_str(), stderr);
    else
        std::fputs(text, stderr);
}

// printf's formatting into a string.
std::string formatted(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(message.data(), message.size() + 1, format, arguments);
    return message;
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

// Help is the usage text, on standard output, so that scripts that read it
// still find the same three lines first; every option follows.
void help() {
    print_usage(stdout);
    print_options(stdout);
    finish_stdout();
}

void version() {
    std::printf("%s %s\n", PROGRAM_NAME, ROMWELD_VERSION);
    finish_stdout();
}

// Paths and names in a message come from the command line and the tree: a
// control byte in one would reach the terminal, so the whole message is
// escaped as romweld-ls escapes names (the messages' own text is plain).
void fatal(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = formatted(format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s: ", PROGRAM_NAME);
    put_escaped(message.c_str());
    std::fputc('\n', stderr);
    std::exit(1);
}

void warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = formatted(format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s: warning: ", PROGRAM_NAME);
    put_escaped(message.c_str());
    std::fputc('\n', stderr);
}

void report_system_error(const char* name) { report_failure(name, host::error_text(errno).c_str()); }

void report_failure(const char* name, const char* description) {
    if (name != nullptr && name[0] != '\0') {
        put_escaped(name);
        std::fputs(": ", stderr);
    }
    put_escaped(description);
    std::fputc('\n', stderr);
    std::exit(1);
}

}  // namespace romweld
