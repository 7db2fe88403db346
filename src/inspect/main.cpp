// romweld-ls: lists, checks and extracts the file system inside a ROM image.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"
#include "inspect/inspect.h"

namespace {

void print_usage(std::FILE* stream) {
    std::fputs(
        "Usage: romweld-ls [options] IMAGE [PATH]\n"
        "List the file system in a romweld ROM image (the subtree at PATH).\n"
        "  -c, --check          verify every invariant of the image\n"
        "  -j, --json           print the listing as JSON\n"
        "  -x, --extract DIR    recreate the tree under DIR\n"
        "  -f, --force          with --extract, replace existing files\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n",
        stream);
}

// Standard output is buffered: a write that failed shows only at the flush.
int flush_stdout() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::perror("romweld-ls: stdout");
    return 1;
}

[[noreturn]] void usage_error() {
    print_usage(stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    romweld::host::start_process(argc, argv);
    static const option options[] = {{"check", no_argument, nullptr, 'c'},
                                     {"json", no_argument, nullptr, 'j'},
                                     {"extract", required_argument, nullptr, 'x'},
                                     {"force", no_argument, nullptr, 'f'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'V'},
                                     {nullptr, 0, nullptr, 0}};
    bool check = false, force = false, json = false;
    const char* extract_to = nullptr;
    int option;
    while ((option = getopt_long(argc, argv, "cjx:fhV", options, nullptr)) != -1) {
        switch (option) {
            case 'c': check = true; break;
            case 'j': json = true; break;
            case 'x': extract_to = optarg; break;
            case 'f': force = true; break;
            case 'h': print_usage(stdout); return flush_stdout();
            case 'V': std::puts("romweld-ls " ROMWELD_VERSION); return flush_stdout();
            default: usage_error();
        }
    }
    int operands = argc - optind;
    if (operands < 1 || operands > 2 || (check && extract_to != nullptr) ||
        ((check || extract_to != nullptr) && operands != 1) || (force && extract_to == nullptr) ||
        (json && (check || extract_to != nullptr)))
        usage_error();

    std::string image_path = argv[optind];
    std::vector<std::uint8_t> image;
    if (!romweld::load_image(image_path, image)) return 1;
    int status;
    if (check)
        status = romweld::check_image_file(image_path, image);
    else if (extract_to != nullptr)
        status = romweld::extract_image(image_path, image, extract_to, force);
    else
        status = romweld::list_image(image_path, image, operands == 2 ? argv[optind + 1] : "",
                                     json ? romweld::listing_format::json : romweld::listing_format::text);
    if (flush_stdout() != 0) return 1;
    return status;
}
