// screenshot_compare EXPECTED.png ACTUAL.png: exit 0 when the two images
// have the same size and the same pixels (as 8-bit RGBA, whatever the files'
// encodings), 1 with what differs, 2 when a file cannot be read.
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// Holds one image as 8-bit RGBA, four bytes per pixel and row after row, so pixel p's channels sit
// at rgba[p * 4] to rgba[p * 4 + 3].
struct picture {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgba;
};

// Reads the header first, then sets the format to RGBA before finishing, so libpng converts any
// stored encoding (palette, grey, 16-bit) to the same layout; a row stride of 0 means tightly
// packed rows, matching PNG_IMAGE_SIZE. Prints libpng's message and returns false on either
// failure.
bool read_png(const char* path, picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "screenshot_compare: %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "screenshot_compare: %s: %s\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: screenshot_compare EXPECTED.png ACTUAL.png\n", stderr);
        return 2;
    }
    picture expected, actual;
    // Both unreadable cases exit 2; the second file is not read when the first fails.
    if (!read_png(argv[1], expected) || !read_png(argv[2], actual)) return 2;
    if (expected.width != actual.width || expected.height != actual.height) {
        std::printf("%s is %ux%u, %s is %ux%u\n", argv[1], expected.width, expected.height, argv[2], actual.width,
                    actual.height);
        return 1;
    }
    unsigned long differing = 0;
    long first = -1;
    // Counts every differing pixel and remembers the earliest, whose index splits into x = first %
    // width and y = first / width: at width 240, pixel 481 is x 1, y 2.
    for (std::size_t pixel = 0; pixel < expected.rgba.size() / 4; ++pixel) {
        bool same = true;
        for (std::size_t channel = 0; channel < 4; ++channel)
            same = same && expected.rgba[pixel * 4 + channel] == actual.rgba[pixel * 4 + channel];
        if (same) continue;
        if (first < 0) first = static_cast<long>(pixel);
        ++differing;
    }
    if (differing == 0) return 0;
    std::printf("%lu pixels differ, the first at x %ld, y %ld\n", differing, first % static_cast<long>(expected.width),
                first / static_cast<long>(expected.width));
    return 1;
}
