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
// audio/   8-bit PCM: tones and noise, speech-like bursts, drum hits
// art/     4bpp pictures in a few colours used unevenly, speckled and
//          dithered so that they seldom repeat: a portrait, sky over grass
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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

// Speech-like 8-bit PCM: syllables (a few harmonics under an envelope)
// between quiet gaps, with a little noise throughout.
bytes voice(std::size_t size) {
    bytes out(size);
    std::size_t at = 0;
    while (at < size) {
        std::size_t gap = 400 + static_cast<std::size_t>(roll(1200)), length = 1500 + static_cast<std::size_t>(roll(3000));
        double pitch = 40.0 + roll(60), loud = 20.0 + roll(50);
        for (std::size_t i = 0; i < gap + length && at < size; ++i, ++at) {
            double sample = roll(5) - 2;
            if (i >= gap) {
                double t = static_cast<double>(i - gap), envelope = std::sin(3.14159265 * t / static_cast<double>(length));
                sample += loud * envelope *
                          (std::sin(6.2831853 * t / pitch) + 0.5 * std::sin(6.2831853 * 2 * t / pitch + 1.0) +
                           0.25 * std::sin(6.2831853 * 3 * t / pitch + 2.0));
            }
            out[at] = static_cast<std::uint8_t>(static_cast<int>(std::lround(sample)));
        }
    }
    return out;
}

// Drum hits: bursts of noise that decay quickly.
bytes drums(std::size_t size) {
    bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        double since = static_cast<double>(i % 4000), decay = std::exp(-since / 500.0);
        out[i] = static_cast<std::uint8_t>(static_cast<int>(std::lround((roll(201) - 100) * decay)));
    }
    return out;
}

// A 4bpp picture, width x height pixels packed two to a byte (low nibble
// first), from a function of the position giving a colour's share.
template <typename Shade>
bytes picture(int width, int height, Shade shade) {
    bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            int pair[2];
            for (int k = 0; k < 2; ++k) pair[k] = shade(x + k, y, roll(100));
            out.push_back(static_cast<std::uint8_t>(pair[0] | pair[1] << 4));
        }
    return out;
}

// A colour drawn from shares in percent, the first colour the commonest.
int speckle(int chance, std::initializer_list<int> shares) {
    int colour = 0;
    for (int share : shares) {
        if (chance < share) return colour;
        chance -= share;
        ++colour;
    }
    return colour;
}

// A face on a textured ground: ground speckled with two darker shades, skin
// with freckles and shadow, a dithered outline.
int portrait_pixel(int x, int y, int chance) {
    int dx = x - 48, dy = y - 52, d = dx * dx + dy * dy * 3 / 4;
    if (d > 1700) return speckle(chance, {70, 20, 7}) == 0 ? 0 : 4 + speckle(chance, {80});
    if (d > 1450) return chance < 60 ? 2 : 0;
    return 1 + speckle(chance, {75, 12, 8}) % 4;
}

// Sky over grass, both dithered from a few shades used unevenly.
int sky_pixel(int, int y, int chance) {
    if (y < 100) return y / 34 + (chance < y % 34 * 3 ? 1 : 0);
    return 5 + speckle(chance, {55, 22, 12, 7});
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
    save(root / "audio" / "voice.pcm", voice(80000));
    save(root / "audio" / "drums.pcm", drums(40000));
    save(root / "art" / "portrait.4bpp", picture(96, 104, portrait_pixel));
    save(root / "art" / "sky.4bpp", picture(240, 160, sky_pixel));
    return 0;
}
