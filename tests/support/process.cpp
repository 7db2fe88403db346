/*
 * Runs a program on POSIX with fork and execv: standard input comes from /dev/null, and standard
 * output and error go to files that are read back into a process_result. Temporary files come from
 * mkstemp under /tmp and are unlinked after reading, while a caller's stdout_path is left in place
 * and not read. Before exec, the child applies the working directory, the alarm, the environment
 * and then before_exec, so before_exec already sees the new directory and environment.
 * soft_descriptor_limit makes one such before_exec.
 */
#include "support/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_support {

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens path for writing, truncated, and moves it onto the target descriptor; returns -1 if either
// step fails.
int redirect(const std::string& path, int target) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    if (dup2(fd, target) < 0) return -1;
    close(fd);
    return 0;
}

}  // namespace

process_result run_process(const std::vector<std::string>& arguments, const process_options& options) {
    char out_template[] = "/tmp/romweld-out-XXXXXX";
    char err_template[] = "/tmp/romweld-err-XXXXXX";
    int out_fd = mkstemp(out_template);
    int err_fd = mkstemp(err_template);
    // Only the unique names are needed; the child reopens them by name through redirect.
    close(out_fd);
    close(err_fd);
    std::string out_path = options.stdout_path.empty() ? out_template : options.stdout_path;

    // Flushes stdio buffers before fork, so output still pending is not written by both parent and
    // child.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        // Setup failures exit with 126 and an execv failure with 127; callers see these as
        // ordinary statuses.
        if (redirect(out_path, 1) != 0 || redirect(err_template, 2) != 0) _exit(126);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        // The pending alarm survives execv, so a program still running after timeout_seconds is
        // ended by the alarm signal unless it handles that signal.
        alarm(static_cast<unsigned>(options.timeout_seconds));
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        if (options.before_exec) options.before_exec();
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so arguments[0] must be a path to the program.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Retries while a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    process_result result;
    // A death by signal maps to 128 plus its number; SIGKILL (9), for example, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (options.stdout_path.empty()) result.out = read_whole(out_template);
    result.err = read_whole(err_template);
    unlink(out_template);
    unlink(err_template);
    return result;
}

std::function<void()> soft_descriptor_limit(unsigned long soft) {
    return [soft] {
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        // Clamps to the hard limit, because setrlimit rejects a soft limit above it.
        if (static_cast<rlim_t>(soft) < limit.rlim_max)
            limit.rlim_cur = static_cast<rlim_t>(soft);
        else
            limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    };
}

}  // namespace test_support
