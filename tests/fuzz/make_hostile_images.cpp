// Writes the hostile images of the tests into a directory: small ones for the
// fuzzing corpus (among them files of sound and hostile LZ77 and run-length
// streams), or with --large the full-size ones used to measure
// romweld-ls (100,000 levels, a 1 MB image that would extract to 1 GB, 65,536
// false headers, and the same three grown to 32 MiB), or with --console
// PROGRAM the ones the console benchmark mounts behind its program (64 KiB
// of false headers with staggered tables; 32 MiB of shared tables with long
// names and with short ones).
// Usage: make_hostile_images DIR [--large | --console PROGRAM]
#include <cstdio>
#include <cstring>
#include <string>

#include "support/bios_streams.h"
#include "support/hostile_images.h"
#include "support/stream_cases.h"

using namespace test_support;

namespace {

bytes duplicate_names() {
    image_builder image;
    bytes first = image.file("same", pattern(3));
    bytes second = image.file("same", pattern(5));
    return image.finish({first, second});
}

bytes padded(bytes image, std::size_t extra, std::uint8_t fill) {
    image.resize(image.size() + extra, fill);
    return image;
}

bytes two_file_systems() {
    image_builder first;
    bytes a = first.file("a.txt", pattern(5));
    bytes image = first.finish({a});
    image_builder second(image.size());
    bytes b = second.file("b", pattern(20));
    bytes both = second.finish({b});
    std::copy(image.begin(), image.end(), both.begin());
    return both;
}

// Ten generated streams of at most 200 bytes decoded as the files of one
// small image, which the fuzzer takes whole.
bytes streams_image(std::uint32_t seed) {
    std::vector<stored_file> files;
    for (const stream_case& c : stream_cases(10, seed, 200))
        files.push_back({std::to_string(files.size()), c.encoding, c.stored});
    return image_with_files(bytes(16, 0), files);
}

}  // namespace

int main(int argc, char** argv) {
    bool large = argc == 3 && std::strcmp(argv[2], "--large") == 0;
    bool console = argc == 4 && std::strcmp(argv[2], "--console") == 0;
    if (argc < 2 || (argc > 2 && !large && !console)) {
        std::fputs("Usage: make_hostile_images DIR [--large | --console PROGRAM]\n", stderr);
        return 2;
    }
    fs::path dir = argv[1];
    fs::create_directories(dir);
    const std::size_t limit = 0x02000000;
    if (console) {
        bytes program = read_file(argv[3]);
        write_file(dir / "headers-64kib.gba", staggered_headers_image(program, 0x10000 / 32));
        write_file(dir / "shared-long-32mib.gba", shared_names_image(program, limit, 30, true));
        write_file(dir / "shared-short-32mib.gba", shared_names_image(program, limit, 30, false));
        return 0;
    }
    if (large) {
        write_file(dir / "deep-100000.gba", deep_image(100000));
        write_file(dir / "deep-32mib.gba", deep_image((limit - 64) / 32));
        write_file(dir / "bomb-1mb.gba", shared_file_image(1000, 1000 * 1000));
        write_file(dir / "bomb-32mib.gba", shared_file_image(500000, 16 << 20));
        write_file(dir / "headers-65536.gba", many_headers_image(65536, 512));
        write_file(dir / "headers-32mib.gba", many_headers_image(524288, (limit - 524288 * 32 - 32) / 16));
        return 0;
    }
    write_file(dir / "hostile-deep.gba", deep_image(100));
    write_file(dir / "hostile-bomb.gba", shared_file_image(40, 256));
    write_file(dir / "hostile-dag.gba", shared_directory_image(12));
    write_file(dir / "hostile-headers.gba", many_headers_image(64, 32));
    write_file(dir / "hostile-duplicate.gba", duplicate_names());
    write_file(dir / "hostile-padded-ff.gba", padded(deep_image(3), 100, 0xFF));
    write_file(dir / "hostile-padded-00.gba", padded(deep_image(3), 100, 0x00));
    write_file(dir / "hostile-two.gba", two_file_systems());
    write_file(dir / "hostile-staggered.gba", staggered_headers_image(bytes(16, 0), 32));
    write_file(dir / "hostile-shared-names.gba", shared_names_image(bytes(16, 0), 4096, 4, true));
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
        write_file(dir / ("hostile-streams-" + std::to_string(seed) + ".gba"), streams_image(seed));
    return 0;
}
