// Running a command for a benchmark: a fork and exec with standard output
// redirected, timed from the fork to the child's end, with the child's own
// CPU time and peak resident memory from wait4. A command that fails ends
// the benchmark: its figures would mean nothing.
#ifndef ROMWELD_BENCH_CHILD_PROCESS_H
#define ROMWELD_BENCH_CHILD_PROCESS_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct child_run {
    double wall_seconds;
    double cpu_seconds;  // user and system
    long peak_kib;
};

// Runs words (the program searched in PATH) in directory (empty: this one)
// with standard output to output_path; on failure prints "NAME: PROGRAM
// failed" and exits with status 1.
inline child_run run_child(const char* name, const std::vector<std::string>& words, const std::string& output_path,
                           const std::string& directory = "") {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s failed\n", name, words[0].c_str());
        std::exit(1);
    }
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {wall, cpu, usage.ru_maxrss};
}

}  // namespace bench

#endif  // ROMWELD_BENCH_CHILD_PROCESS_H
