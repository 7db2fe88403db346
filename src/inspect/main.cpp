// romweld-ls: lists, checks and extracts the file system inside a ROM image.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"
#include "inspect/command_line.h"
#include "inspect/inspect.h"
#include "inspect/sizes.h"

namespace {

// Help goes to standard output, and usage errors print the same text to standard error.
void print_usage(std::FILE* stream) {
    std::fputs(
        "Usage: romweld-ls [options] IMAGE [PATH]\n"
        "List the file system in a romweld ROM image (the subtree at PATH).\n"
        "  -c, --check          verify every invariant of the image\n"
        "  -s, --sizes          show what fills the image, largest first\n"
        "  -j, --json           print the listing (or the sizes) as JSON\n"
        "  -x, --extract DIR    recreate the tree under DIR\n"
        "  -f, --force          with --extract, replace existing files\n"
        "  -r, --raw            with --extract, write encoded files as stored\n"
        "  -h, --help           show this help\n"
        "  -V, --version        show the version\n",
        stream);
}

// Standard output is buffered: a write that failed shows only at the flush.
int flush_stdout() {
    // ferror catches a write that failed before this flush, since the flush alone may succeed.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::perror("romweld-ls: stdout");
    return 1;
}

[[noreturn]] void usage_error() {
    print_usage(stderr);
    // Status 2 keeps usage errors apart from the status 1 of image problems.
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    romweld::host::start_process(argc, argv);
    romweld::inspect_arguments arguments = romweld::read_inspect_arguments(argc, argv);
    // usage_error never returns, so the usage_error case cannot fall into run.
    switch (arguments.what) {
        case romweld::inspect_arguments::action::help: print_usage(stdout); return flush_stdout();
        case romweld::inspect_arguments::action::version:
            std::puts("romweld-ls " ROMWELD_VERSION);
            return flush_stdout();
        case romweld::inspect_arguments::action::usage_error:
            std::fprintf(stderr, "%s\n", arguments.error.c_str());
            usage_error();
        case romweld::inspect_arguments::action::run: break;
    }
    const bool check = arguments.check, sizes = arguments.sizes, json = arguments.json;
    const bool force = arguments.force, raw = arguments.raw;
    const char* extract_to = arguments.extract_to;
    // One command at most; only a listing takes a PATH, and JSON is for a
    // listing or the sizes.
    int commands = int{check} + int{extract_to != nullptr} + int{sizes};
    // A listing takes IMAGE and an optional PATH, while any other command takes only IMAGE: "-c
    // img dir" has one command and two operands, so it is refused.
    const int operands = static_cast<int>(arguments.operands.size());
    if (commands > 1 || operands < 1 || operands > (commands == 0 ? 2 : 1) ||
        ((force || raw) && extract_to == nullptr) || (json && (check || extract_to != nullptr)))
        usage_error();

    std::string image_path = arguments.operands[0];
    std::vector<std::uint8_t> image;
    // load_image has already printed why it failed.
    if (!romweld::load_image(image_path, image)) return 1;
    int status;
    if (check)
        status = romweld::check_image_file(image_path, image);
    else if (sizes)
        status =
            romweld::print_sizes(image_path, image, json ? romweld::sizes_format::json : romweld::sizes_format::text);
    else if (extract_to != nullptr)
        status = romweld::extract_image(image_path, image, extract_to, force, raw);
    else
        status = romweld::list_image(image_path, image, operands == 2 ? arguments.operands[1] : "",
                                     json ? romweld::listing_format::json : romweld::listing_format::text);
    // A failed write to standard output turns even a successful command's status into 1.
    if (flush_stdout() != 0) return 1;
    return status;
}
