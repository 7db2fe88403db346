// The ways romweld speaks to its user on standard error. Each one but
// warning() ends the process with status 1 through exit(), so buffered
// output (the listing, the bytes the output stream accepted) still reaches
// its file.
#ifndef ROMWELD_CLI_MESSAGES_H
#define ROMWELD_CLI_MESSAGES_H

namespace romweld {

// The program name used in every message, whatever name the tool was run as.
inline constexpr const char PROGRAM_NAME[] = "romweld";

// Prints the usage text (its three lines only) on standard error and exits
// with status 1.
[[noreturn]] void usage();

// For a user who asked for them: the usage text followed by one line per
// option, or the line
// "romweld VERSION", on standard output, then exit with status 0 (or report
// the failure and exit with 1 when standard output cannot take them).
[[noreturn]] void help();
[[noreturn]] void version();

// Prints "romweld: ", the formatted message and a newline; exits with 1.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "romweld: warning: ", the formatted message and a newline, and
// returns: the run goes on, and its status does not change.
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "name: <description of errno>" as perror does (only the description
// when name is empty) and exits with 1.
[[noreturn]] void report_system_error(const char* name);

// The same form for failures that leave no error code with the host, such as
// a file that ends early: "name: description".
[[noreturn]] void report_failure(const char* name, const char* description);

}  // namespace romweld

#endif  // ROMWELD_CLI_MESSAGES_H
