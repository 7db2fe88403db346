// Packing benchmark: generates four workloads, runs romweld and its peers on
// each (a warm-up, then several timed runs, taken round-robin) and prints median wall times,
// ratios to romweld, and romweld's peak resident memory.
//
//   pack_bench ROMWELD [RUNS [OTHER_ROMWELD...]]
//
// Other romweld builds, when given, run in the same round as "romweld #2"
// and so on, for before-and-after comparisons on a noisy machine.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;

namespace {

// Runs a command with standard output to /dev/null, in directory.
bench::child_run run(const std::vector<std::string>& words, const std::string& directory) {
    return bench::run_child("pack_bench", words, "/dev/null", directory);
}

// Peak resident memory of a command, as GNU time reports it: the command is
// forked from time, a small process, so the figure is not inflated by the
// memory of this benchmark (a forked child inherits its parent's peak).
long peak_kib(const std::vector<std::string>& words, const std::string& directory, const fs::path& report) {
    std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", report.string()};
    timed.insert(timed.end(), words.begin(), words.end());
    run(timed, directory);
    std::ifstream in(report);
    long kib = 0;
    in >> kib;
    return kib;
}

// GNU time's -f, which macOS's and the BSDs' time lack: without it the
// memory figures are left out rather than the run failing.
bool gnu_time_available() {
    static const bool available = std::system("/usr/bin/time -f %M -o /dev/null true >/dev/null 2>&1") == 0;
    return available;
}

void print_peak(const char* label, const std::vector<std::string>& words, const std::string& directory,
                const fs::path& report) {
    if (gnu_time_available())
        std::printf("%-44s romweld peak resident memory: %ld KiB\n", label, peak_kib(words, directory, report));
    else
        std::printf("%-44s romweld peak resident memory: not measured (needs GNU time)\n", label);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void write_bytes(const fs::path& path, std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed * 17 + i / 97) & 0xFF);
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Makes `files` files of `size` bytes spread over `directories` directories;
// returns their paths relative to tree.
std::vector<std::string> make_tree(const fs::path& tree, int directories, int files, std::size_t size) {
    std::vector<std::string> paths;
    for (int d = 0; d < directories; ++d) fs::create_directories(tree / ("d" + std::to_string(d)));
    for (int f = 0; f < files; ++f) {
        std::string path = "d" + std::to_string(f % directories) + "/f" + std::to_string(f);
        write_bytes(tree / path, size, static_cast<unsigned>(f));
        paths.push_back(path);
    }
    return paths;
}

struct workload {
    std::string name;
    int directories, files;
    std::size_t size;
    bool with_genromfs = true;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pack_bench ROMWELD [RUNS [OTHER_ROMWELD...]]\n");
        return 2;
    }
    std::string romweld = fs::absolute(argv[1]).string();
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    fs::path base = fs::temp_directory_path() / ("romweld-bench-" + std::to_string(getpid()));
    fs::create_directories(base);
    write_bytes(base / "system.gba", 4096, 1);
    fs::create_directories(base / "empty");

    const workload workloads[] = {
        {"1 file of 31 MiB", 1, 1, 31u << 20},
        {"20,000 files of 1 KiB in 100 directories", 100, 20000, 1024},
        {"50,000 files of 64 B in 500 directories", 500, 50000, 64},
        // genromfs takes about two minutes a run on this one: left out.
        {"100,000 files of 16 B in one directory", 1, 100000, 16, false},
    };
    std::printf("%-44s %-10s %12s %10s\n", "workload", "command", "median ms", "vs romweld");
    for (const workload& w : workloads) {
        fs::path tree = base / "tree";
        fs::remove_all(tree);
        std::vector<std::string> files = make_tree(tree, w.directories, w.files, w.size);
        std::string out = (base / "out").string();
        std::vector<std::string> cat{"cat"};
        cat.insert(cat.end(), files.begin(), files.end());
        struct command {
            std::string name;
            std::vector<std::string> words;
            std::string directory;
        };
        std::vector<command> commands{
            {"romweld", {romweld, "-s", (base / "system.gba").string(), "-o", out, tree.string()}, base.string()},
            {"cat", {"sh", "-c", "exec \"$0\" \"$@\" > " + out + "", "cat"}, tree.string()},
            {"tar -cf", {"tar", "-cf", out, "-C", tree.string(), "."}, base.string()},
            {"genromfs", {"genromfs", "-f", out, "-d", tree.string()}, base.string()},
        };
        commands[1].words.insert(commands[1].words.end(), files.begin(), files.end());
        if (!w.with_genromfs) commands.pop_back();
        for (int other = 3; other < argc; ++other)
            commands.push_back(
                {"romweld #" + std::to_string(other - 1),
                 {fs::absolute(argv[other]).string(), "-s", (base / "system.gba").string(), "-o", out, tree.string()},
                 base.string()});
        // Settle the freshly written tree, warm every command up once, then
        // take the runs round-robin so that background activity (writeback,
        // other tenants) falls on all commands alike.
        sync();
        for (const command& c : commands) run(c.words, c.directory);
        std::vector<std::vector<double>> seconds(commands.size());
        // Each run writes a new file: truncating the previous run's output
        // (possibly still under writeback) is not part of packing.
        for (int r = 0; r < runs; ++r)
            for (std::size_t i = 0; i < commands.size(); ++i) {
                fs::remove(out);
                seconds[i].push_back(run(commands[i].words, commands[i].directory).wall_seconds);
            }
        std::vector<double> medians;
        for (const auto& times : seconds) medians.push_back(median(times));
        for (std::size_t i = 0; i < commands.size(); ++i)
            std::printf("%-44s %-10s %12.1f %9.2fx\n", i == 0 ? w.name.c_str() : "", commands[i].name.c_str(),
                        medians[i] * 1000, medians[i] / medians[0]);
        print_peak("", commands[0].words, commands[0].directory, base / "peak");
    }
    print_peak(
        "empty tree",
        {romweld, "-s", (base / "system.gba").string(), "-o", (base / "out").string(), (base / "empty").string()},
        base.string(), base / "peak");
    fs::remove_all(base);
    return 0;
}
