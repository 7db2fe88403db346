// Compression benchmark: romweld's packer with -z auto:** against gzip -9 on
// the corpus bench/compress_corpus writes. Prints, per file, the size gzip -9
// gives, what romweld stored, romweld's LZ77 and run-length streams and the
// smallest streams the two formats allow, computed by a search that shares
// no code with the packer (tools/stream-optimum); then the time of both
// tools over the whole corpus (medians of RUNS, wall clock and the child's
// CPU time).
//
//   compress_bench ROMWELD CORPUS [RUNS]

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "compress/lz77_encoder.h"
#include "compress/rle_encoder.h"
#include "stream-optimum/stream_optimum.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What romweld stored for each file of an image: path -> stored size.
void walk(const bytes& image, std::uint32_t table, std::uint32_t size, const std::string& prefix,
          std::map<std::string, std::size_t>& stored) {
    auto load32 = [&](std::size_t at) {
        return std::uint32_t{image[at]} | std::uint32_t{image[at + 1]} << 8 | std::uint32_t{image[at + 2]} << 16 |
               std::uint32_t{image[at + 3]} << 24;
    };
    for (std::uint32_t at = table; at < table + size; at += 16) {
        std::uint32_t name = load32(at + 4) - 0x08000000;
        std::string path = prefix + reinterpret_cast<const char*>(image.data() + name);
        std::uint32_t data = name + image[at + 1];
        if (image[at] == 0x80)
            walk(image, data, load32(at + 8), path + "/", stored);
        else
            stored[path] = load32(at + 8);
    }
}

std::size_t gzip_size(const fs::path& file) {
    std::string command = "gzip -9 -c '" + file.string() + "' | wc -c";
    FILE* pipe = popen(command.c_str(), "r");
    unsigned long size = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%lu", &size) != 1) std::exit(1);
    pclose(pipe);
    return size;
}

double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compress_bench ROMWELD CORPUS [RUNS]\n");
        return 1;
    }
    std::string romweld = argv[1];
    fs::path corpus = fs::absolute(argv[2]);
    int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    fs::path work = fs::temp_directory_path() / ("compress_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    std::string system = (work / "system.gba").string();
    std::ofstream(system, std::ios::binary) << std::string(65536, '\xAA');
    std::string image_path = (work / "packed.gba").string();

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::vector<std::string> pack = {romweld, "-z", "auto:**", "-s", system, "-o", image_path, corpus.string()};
    std::vector<std::string> gzip = {"gzip", "-9", "-c"};
    for (const fs::path& file : files) gzip.push_back(file.string());

    bench::run_child("compress_bench", pack, "/dev/null");  // warm-up: the corpus in the page cache
    bench::run_child("compress_bench", gzip, "/dev/null");
    std::vector<double> pack_wall, pack_cpu, gzip_wall, gzip_cpu;
    for (int i = 0; i < runs; ++i) {
        bench::child_run p = bench::run_child("compress_bench", pack, "/dev/null");
        bench::child_run g = bench::run_child("compress_bench", gzip, (work / "corpus.gz").string());
        pack_wall.push_back(p.wall_seconds);
        pack_cpu.push_back(p.cpu_seconds);
        gzip_wall.push_back(g.wall_seconds);
        gzip_cpu.push_back(g.cpu_seconds);
    }

    bytes image = read_all(image_path);
    std::size_t header = (65536 + 15) / 16 * 16;
    std::map<std::string, std::size_t> stored;
    auto load32 = [&](std::size_t at) {
        return std::uint32_t{image[at]} | std::uint32_t{image[at + 1]} << 8 | std::uint32_t{image[at + 2]} << 16 |
               std::uint32_t{image[at + 3]} << 24;
    };
    walk(image, load32(header + 20) - 0x08000000, load32(header + 24), "", stored);

    std::printf("%-22s %8s %8s %8s %8s %8s %8s %8s %7s %7s\n", "file", "bytes", "gzip -9", "romweld", "lz77",
                "lz77 opt", "rle", "rle opt", "lz gap", "rle gap");
    std::size_t total = 0, total_gzip = 0, total_stored = 0;
    double worst_gap = 0;
    for (const fs::path& file : files) {
        bytes data = read_all(file);
        std::string name = fs::relative(file, corpus).generic_string();
        std::size_t lz77 = romweld::encode_lz77(data)->size();
        std::size_t rle = romweld::encode_rle(data)->size();
        std::size_t lz77_best = image_tools::smallest_lz77_stream(data);
        std::size_t rle_best = image_tools::smallest_rle_stream(data);
        std::size_t gz = gzip_size(file);
        double lz_gap = percent(lz77 - lz77_best, lz77_best);
        double rle_gap = percent(rle - rle_best, rle_best);
        worst_gap = std::max({worst_gap, lz_gap, rle_gap});
        total += data.size();
        total_gzip += gz;
        total_stored += stored[name];
        std::printf("%-22s %8zu %8zu %8zu %8zu %8zu %8zu %8zu %6.2f%% %6.2f%%\n", name.c_str(), data.size(), gz,
                    stored[name], lz77, lz77_best, rle, rle_best, lz_gap, rle_gap);
    }
    std::printf("%-22s %8zu %8zu %8zu   (gzip -9 %.1f%%, romweld %.1f%% of the input)\n", "total", total, total_gzip,
                total_stored, percent(total_gzip, total), percent(total_stored, total));
    std::printf("largest gap to the optimum: %.2f%%\n", worst_gap);
    std::printf("\ntime over the corpus (%zu files, %zu bytes), median of %d runs:\n", files.size(), total, runs);
    std::printf("  romweld -z auto:**  wall %7.1f ms  cpu %7.1f ms\n", 1000 * median(pack_wall),
                1000 * median(pack_cpu));
    std::printf("  gzip -9             wall %7.1f ms  cpu %7.1f ms\n", 1000 * median(gzip_wall),
                1000 * median(gzip_cpu));
    fs::remove_all(work);
    return 0;
}
