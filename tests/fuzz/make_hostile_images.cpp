// Writes the hostile images of the tests into a directory: small ones for the
// fuzzing corpus, or with --large the full-size ones used to measure
// romweld-ls (100,000 levels, a 1 MB image that would extract to 1 GB, 65,536
// false headers, and the same three grown to 32 MiB).
// Usage: make_hostile_images DIR [--large]
#include <cstdio>
#include <cstring>
#include <string>

#include "support/hostile_images.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--large") != 0) || argc > 3) {
        std::fputs("Usage: make_hostile_images DIR [--large]\n", stderr);
        return 2;
    }
    fs::path dir = argv[1];
    fs::create_directories(dir);
    const std::size_t limit = 0x02000000;
    if (argc == 3) {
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
    return 0;
}
