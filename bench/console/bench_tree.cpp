// Host side of the console benchmark.
//   bench_tree tree DIR              writes the benchmark's tree under DIR
//   bench_tree reorder IN OUT ORDER  copies an image with every table put in
//                                    ORDER: by_name, reversed or shuffled
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reader/romweld_fs.h"
#include "table-order/table_order.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fputs("Usage: bench_tree tree DIR | bench_tree reorder IN OUT by_name|reversed|shuffled\n", stderr);
    return 2;
}

void write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Directories of 50, 500 and 10,000 files named "level_NNNNN.dat" with even
// numbers (names that share their first bytes, as game assets do), a file at
// the top, one four levels down, and one at the end of a branch of 40
// directories, deeper than the levels whose order the mount checks.
void make_tree(const fs::path& root) {
    write(root / "top.bin", "top");
    write(root / "d1" / "d2" / "d3" / "leaf.bin", "leaf");
    fs::path deep = root / "deep";
    for (int level = 1; level < 40; ++level) deep /= "d";
    write(deep / "leaf.bin", "deep");
    for (int count : {50, 500, 10000}) {
        fs::path directory = root / ("n" + std::to_string(count));
        fs::create_directories(directory);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "level_%05d.dat", 2 * i);
            std::ofstream(directory / name, std::ios::binary);
        }
    }
}

int reorder(const char* in, const char* out, const std::string& order_name) {
    std::ifstream input(in, std::ios::binary);
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    image_tools::table_order order;
    if (order_name == "by_name")
        order = image_tools::table_order::by_name;
    else if (order_name == "reversed")
        order = image_tools::table_order::reversed;
    else if (order_name == "shuffled")
        order = image_tools::table_order::shuffled;
    else
        return usage();
    romweld_fs fs;
    if (romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), ROMWELD_ROM_BASE, 0) != ROMWELD_OK) {
        std::fprintf(stderr, "bench_tree: %s: no file system\n", in);
        return 1;
    }
    image_tools::reorder_tables(image, fs.header_offset, order);
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "tree") == 0) {
        make_tree(argv[2]);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "reorder") == 0) return reorder(argv[2], argv[3], argv[4]);
    return usage();
}
