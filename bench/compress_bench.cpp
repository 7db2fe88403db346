// Compression benchmark: romweld's packer with -z auto:** against gzip -9 on
// the corpus bench/compress_corpus writes. Prints, per file, the size gzip -9
// gives, what romweld stored, romweld's LZ77, run-length and Huffman streams
// and the smallest streams the formats allow, computed by code that shares
// nothing with the packer (tools/stream-optimum; for Huffman, the optimal
// code with the BIOS's tree layout set aside); then, per category (the
// corpus's top directory), what the Huffman streams save over an auto of
// raw, LZ77 and run-length alone; then the time of both tools over the whole
// corpus (medians of RUNS, wall clock and the child's CPU time).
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
#include "compress/huffman_encoder.h"
#include "compress/lz77_encoder.h"
#include "compress/rle_encoder.h"
#include "stream-optimum/stream_optimum.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

// Reads the whole file into memory as bytes.
bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// Takes its argument by value so the caller's vector stays unsorted, and needs at least one value.
// For an even count it returns the upper of the two middle values: for four runs it returns the
// third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What romweld stored for each file of an image: path -> stored size.
void walk(const bytes& image, std::uint32_t table, std::uint32_t size, const std::string& prefix,
          std::map<std::string, std::size_t>& stored) {
    // Reads a little-endian 32-bit word at a byte offset into the image.
    auto load32 = [&](std::size_t at) {
        return std::uint32_t{image[at]} | std::uint32_t{image[at + 1]} << 8 | std::uint32_t{image[at + 2]} << 16 |
               std::uint32_t{image[at + 3]} << 24;
    };
    // Each table entry is 16 bytes long. Byte 0 is 0x80 for a directory. Bytes 4 to 7 hold the
    // name's cartridge address, and subtracting 0x08000000 turns it into an image offset. The data
    // follows the name by byte 1's count, so a name at 0x08010040 with byte 1 equal to 16 gives
    // data at offset 0x10050. Bytes 8 to 11 hold the size: a directory's child table length in
    // bytes, or a file's stored size.
    for (std::uint32_t at = table; at < table + size; at += 16) {
        std::uint32_t name = load32(at + 4) - 0x08000000;
        // The name is read as a NUL-terminated string at that offset. A directory's names get its
        // path and a "/" as their prefix, matching the relative generic paths main looks up.
        std::string path = prefix + reinterpret_cast<const char*>(image.data() + name);
        std::uint32_t data = name + image[at + 1];
        if (image[at] == 0x80)
            walk(image, data, load32(at + 8), path + "/", stored);
        else
            stored[path] = load32(at + 8);
    }
}

// The size comes from counting gzip's output bytes through a shell pipeline. If the pipe cannot be
// opened or no number is read, the program exits with status 1 and prints no message.
std::size_t gzip_size(const fs::path& file) {
    std::string command = "gzip -9 -c '" + file.string() + "' | wc -c";
    FILE* pipe = popen(command.c_str(), "r");
    unsigned long size = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%lu", &size) != 1) std::exit(1);
    pclose(pipe);
    return size;
}

// A zero whole gives 0%, so a stream whose optimum is empty shows no gap.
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
    // The working directory is named after the process id, so concurrent runs do not share files.
    fs::path work = fs::temp_directory_path() / ("compress_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    std::string system = (work / "system.gba").string();
    // A 64 KiB system image of 0xAA bytes is given to the packer with -s. The file system is
    // placed after it.
    std::ofstream(system, std::ios::binary) << std::string(65536, '\xAA');
    std::string image_path = (work / "packed.gba").string();

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::vector<std::string> pack = {romweld, "-z", "auto:**", "-s", system, "-o", image_path, corpus.string()};
    std::vector<std::string> gzip = {"gzip", "-9", "-c"};
    // gzip compresses every file in one process, so its timing covers the whole corpus, as the
    // packer's does.
    for (const fs::path& file : files) gzip.push_back(file.string());

    // Untimed runs, so that the timed runs below all start with the files cached.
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
    // The file system header sits at the system image's size rounded up to 16 bytes. 65536 is
    // already a multiple of 16, so the header is at 65536.
    std::size_t header = (65536 + 15) / 16 * 16;
    std::map<std::string, std::size_t> stored;
    auto load32 = [&](std::size_t at) {
        return std::uint32_t{image[at]} | std::uint32_t{image[at + 1]} << 8 | std::uint32_t{image[at + 2]} << 16 |
               std::uint32_t{image[at + 3]} << 24;
    };
    // The header's words at offsets 20 and 24 give the root table's cartridge address and its
    // length in bytes.
    walk(image, load32(header + 20) - 0x08000000, load32(header + 24), "", stored);

    std::printf("%-22s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %7s %7s %8s\n", "file", "bytes", "gzip -9",
                "romweld", "lz77", "lz77 opt", "rle", "rle opt", "huff4", "huff4 op", "huff8", "huff8 op", "lz gap",
                "rle gap", "huff gap");
    std::size_t total = 0, total_gzip = 0, total_stored = 0;
    double worst_gap = 0;
    // Per category: the bytes, what an auto without Huffman would store,
    // what romweld stored, and the Huffman streams' largest gap in bytes.
    struct category_total {
        std::size_t bytes = 0, without_huffman = 0, stored = 0, huffman_gap = 0;
    };
    std::map<std::string, category_total> categories;
    for (const fs::path& file : files) {
        bytes data = read_all(file);
        std::string name = fs::relative(file, corpus).generic_string();
        std::size_t lz77 = romweld::encode_lz77(data)->size();
        std::size_t rle = romweld::encode_rle(data)->size();
        std::size_t huff4 = romweld::encode_huffman(data, 4)->size();
        std::size_t huff8 = romweld::encode_huffman(data, 8)->size();
        std::size_t lz77_best = image_tools::smallest_lz77_stream(data);
        std::size_t rle_best = image_tools::smallest_rle_stream(data);
        std::size_t huff4_best = image_tools::smallest_huffman_stream(data, 4);
        std::size_t huff8_best = image_tools::smallest_huffman_stream(data, 8);
        std::size_t gz = gzip_size(file);
        // A gap is the excess over the optimum relative to the optimum: a 1100-byte stream against
        // a 1000-byte optimum gives 10%.
        double lz_gap = percent(lz77 - lz77_best, lz77_best);
        double rle_gap = percent(rle - rle_best, rle_best);
        // Only the worse of the 4-bit and 8-bit Huffman gaps is shown.
        double huff_gap = std::max(percent(huff4 - huff4_best, huff4_best), percent(huff8 - huff8_best, huff8_best));
        worst_gap = std::max({worst_gap, lz_gap, rle_gap, huff_gap});
        total += data.size();
        total_gzip += gz;
        // operator[] counts a path missing from the image as 0 bytes stored.
        total_stored += stored[name];
        // The category is the first path component. A file directly in the corpus directory has no
        // "/", so find returns npos and the whole name becomes its category.
        category_total& category = categories[name.substr(0, name.find('/'))];
        category.bytes += data.size();
        // This is the smallest of raw, LZ77 and run-length, taken from romweld's own encoders.
        category.without_huffman += std::min({data.size(), lz77, rle});
        category.stored += stored[name];
        // Summed in bytes, not percent, so that large files weigh more in the category figure.
        category.huffman_gap += std::max(huff4 - huff4_best, huff8 - huff8_best);
        std::printf("%-22s %8zu %8zu %8zu %8zu %8zu %8zu %8zu %8zu %8zu %8zu %8zu %6.2f%% %6.2f%% %7.2f%%\n",
                    name.c_str(), data.size(), gz, stored[name], lz77, lz77_best, rle, rle_best, huff4, huff4_best,
                    huff8, huff8_best, lz_gap, rle_gap, huff_gap);
    }
    std::printf("%-22s %8zu %8zu %8zu   (gzip -9 %.1f%%, romweld %.1f%% of the input)\n", "total", total, total_gzip,
                total_stored, percent(total_gzip, total), percent(total_stored, total));
    std::printf("largest gap to the optimum: %.2f%%\n", worst_gap);
    std::printf("\n%-10s %9s %13s %9s %9s %7s %13s\n", "category", "bytes", "no Huffman", "romweld", "saved", "saved",
                "Huffman gap");
    for (const auto& [name, category] : categories)
        std::printf("%-10s %9zu %13zu %9zu %9zu %6.2f%% %9zu B\n", name.c_str(), category.bytes,
                    category.without_huffman, category.stored, category.without_huffman - category.stored,
                    percent(category.without_huffman - category.stored, category.without_huffman),
                    category.huffman_gap);
    std::printf("\ntime over the corpus (%zu files, %zu bytes), median of %d runs:\n", files.size(), total, runs);
    // Times are medians of the timed runs, converted from seconds to milliseconds.
    std::printf("  romweld -z auto:**  wall %7.1f ms  cpu %7.1f ms\n", 1000 * median(pack_wall),
                1000 * median(pack_cpu));
    std::printf("  gzip -9             wall %7.1f ms  cpu %7.1f ms\n", 1000 * median(gzip_wall),
                1000 * median(gzip_cpu));
    // The packed image, the gzip output and the system image are all deleted with the working
    // directory.
    fs::remove_all(work);
    return 0;
}
