// Writes the compression benchmark's corpus: assets shaped like a GBA game's,
// made from a fixed seed so every run measures the same bytes.
//
//   compress_corpus DIRECTORY
//
// tiles/   4bpp tile sets: sprites and scenery drawn with a few colours,
//          with repeated, mirrored and blank tiles
// maps/    tile maps (16-bit entries): open sky, ground, platforms, runs
// fonts/   glyphs of 8x8 and 8x16 pixels expanded to 4bpp
// text/    dialogue scripts
// raw/     incompressible bytes (already compressed audio, random data)
// audio/   8-bit PCM: tones and noise
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<std::uint8_t>;

std::mt19937 generator(20261212);

int roll(int n) { return static_cast<int>(generator() % static_cast<unsigned>(n)); }

void save(const fs::path& path, const bytes& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// One 8x8 tile of 4-bit pixels, two per byte, low nibble first.
using tile = std::array<std::uint8_t, 64>;

void put_tile(bytes& out, const tile& pixels) {
    for (int i = 0; i < 64; i += 2) out.push_back(static_cast<std::uint8_t>(pixels[i] | pixels[i + 1] << 4));
}

// A tile drawn as a shape: a filled blob with an outline and a highlight.
tile drawn_tile(int colours) {
    tile pixels{};
    int cx = 2 + roll(4), cy = 2 + roll(4), r = 2 + roll(4);
    int fill = 1 + roll(colours - 1), line = 1 + roll(colours - 1), light = 1 + roll(colours - 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d <= r * r) pixels[y * 8 + x] = static_cast<std::uint8_t>(d >= (r - 1) * (r - 1) ? line : fill);
            if (d <= 1 && x < cx) pixels[y * 8 + x] = static_cast<std::uint8_t>(light);
        }
    return pixels;
}

tile mirrored(const tile& pixels) {
    tile out{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[y * 8 + x] = pixels[y * 8 + 7 - x];
    return out;
}

bytes tile_set(int count, int colours) {
    std::vector<tile> tiles{tile{}};
    bytes out;
    put_tile(out, tiles[0]);
    for (int i = 1; i < count; ++i) {
        int kind = roll(10);
        tile next = kind < 2   ? tiles[static_cast<std::size_t>(roll(static_cast<int>(tiles.size())))]
                    : kind < 4 ? mirrored(tiles[static_cast<std::size_t>(roll(static_cast<int>(tiles.size())))])
                    : kind < 5 ? tile{}
                               : drawn_tile(colours);
        tiles.push_back(next);
        put_tile(out, next);
    }
    return out;
}

// A screen of 16-bit entries: sky (tile 0) above, ground below, platforms.
bytes tile_map(int width, int height) {
    std::vector<std::uint16_t> cells(static_cast<std::size_t>(width * height), 0);
    int ground = height - 3 - roll(4);
    for (int y = ground; y < height; ++y)
        for (int x = 0; x < width; ++x) cells[static_cast<std::size_t>(y * width + x)] = y == ground ? 2 : 3;
    for (int p = 0; p < width / 8; ++p) {
        int y = 2 + roll(ground - 3), x = roll(width - 6), length = 3 + roll(6);
        for (int i = 0; i < length && x + i < width; ++i)
            cells[static_cast<std::size_t>(y * width + x + i)] =
                static_cast<std::uint16_t>(4 + (i == 0) + (i == length - 1) * 2);
    }
    for (int c = 0; c < width / 4; ++c)  // scattered clouds and items
        cells[static_cast<std::size_t>(roll(ground) * width + roll(width))] =
            static_cast<std::uint16_t>((8 + roll(6)) | (roll(2) << 10));
    bytes out;
    for (std::uint16_t cell : cells) {
        out.push_back(static_cast<std::uint8_t>(cell));
        out.push_back(static_cast<std::uint8_t>(cell >> 8));
    }
    return out;
}

// Glyphs of a pixel font, each row a few strokes, expanded to 4bpp tiles.
bytes font(int glyphs, int rows) {
    bytes out;
    for (int g = 0; g < glyphs; ++g) {
        std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(rows));
        int stem = 1 + roll(5);
        for (int y = 1; y < rows - 1; ++y) {
            int shape = roll(6);
            bitmap[static_cast<std::size_t>(y)] =
                static_cast<std::uint8_t>(shape == 0   ? 0x7C
                                          : shape == 1 ? 0x44
                                                       : 1 << stem | 1 << (stem + roll(3)));
        }
        for (int half = 0; half < rows / 8; ++half) {
            tile pixels{};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    pixels[y * 8 + x] = (bitmap[static_cast<std::size_t>(half * 8 + y)] >> (7 - x) & 1) ? 15 : 0;
            put_tile(out, pixels);
        }
    }
    return out;
}

bytes dialogue(std::size_t size) {
    static const char* const words[] = {
        "the",     "you",    "a",      "to",     "of",      "and",    "is",     "it",    "that",  "in",        "we",
        "must",    "find",   "key",    "castle", "north",   "beyond", "forest", "sword", "hero",  "princess",  "king",
        "village", "dragon", "sleeps", "old",    "man",     "said",   "take",   "this",  "it's",  "dangerous", "go",
        "alone",   "where",  "have",   "been",   "waiting", "for",    "years",  "gold",  "coins", "shop",      "potion",
        "heals",   "50",     "HP",     "save",   "game",    "?",      "!"};
    static const char* const speakers[] = {"OLD MAN", "HERO", "PRINCESS", "SHOPKEEPER", "GUARD"};
    std::string text;
    while (text.size() < size) {
        text += speakers[roll(5)];
        text += ": ";
        int length = 4 + roll(12);
        for (int w = 0; w < length; ++w) {
            text += words[roll(static_cast<int>(std::size(words)))];
            text += w + 1 == length ? (roll(3) ? ".\n" : "!\n") : " ";
        }
        if (roll(4) == 0) text += "[WAIT]\n";
    }
    return bytes(text.begin(), text.begin() + static_cast<long>(size));
}

bytes noise(std::size_t size) {
    bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(generator());
    return out;
}

bytes tone(std::size_t size, double period, int noise_level) {
    bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        double fade = 1.0 - static_cast<double>(i) / static_cast<double>(size);
        int sample = static_cast<int>(100 * fade * std::sin(6.2831853 * static_cast<double>(i) / period));
        if (noise_level > 0) sample += roll(2 * noise_level + 1) - noise_level;
        out[i] = static_cast<std::uint8_t>(sample);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compress_corpus DIRECTORY\n");
        return 1;
    }
    fs::path root = argv[1];
    for (int i = 0; i < 8; ++i)
        save(root / "tiles" / ("set" + std::to_string(i) + ".4bpp"), tile_set(256 + 128 * i, 4 + 2 * i));
    for (int i = 0; i < 24; ++i)
        save(root / "maps" / ("level" + std::to_string(i) + ".map"), tile_map(i % 2 ? 64 : 32, 32));
    save(root / "fonts" / "small.4bpp", font(96, 8));
    save(root / "fonts" / "tall.4bpp", font(192, 16));
    for (int i = 0; i < 4; ++i)
        save(root / "text" / ("script" + std::to_string(i) + ".txt"), dialogue(24000 + 8000 * i));
    save(root / "raw" / "music.ogg", noise(96000));
    save(root / "raw" / "random.bin", noise(20000));
    save(root / "audio" / "tone.pcm", tone(60000, 36.0, 0));
    save(root / "audio" / "wind.pcm", tone(60000, 90.0, 12));
    return 0;
}
