// Encoded files in the reader: the mount's checks of the encoding byte and
// stream header, romweld_decode() and romweld_check_stream() on sound and
// hostile streams. Every buffer is exactly as large as the call may use, so
// that under ASan a byte written or read outside it stops the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "reader/romweld_fs.h"
#include "support/bios_stream_reference.h"
#include "support/bios_streams.h"
#include "support/image_builder.h"
#include "support/packed_image.h"
#include "support/random_bytes.h"
#include "support/stream_cases.h"
#include "support/stream_oracle.h"
#include "support/token_streams.h"

namespace {

using namespace test_support;

bytes repeated(std::size_t n, std::uint8_t value) { return bytes(n, value); }

bytes join(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A stream alone in its own heap block, as the region and the entry's data:
// the decoder may read nothing outside it.
struct lone_stream {
    lone_stream(std::uint8_t encoding, const bytes& stored)
        : storage(new std::uint8_t[std::max<std::size_t>(stored.size(), 1)]) {
        std::copy(stored.begin(), stored.end(), storage.get());
        fs = romweld_fs{};
        fs.region = storage.get();
        fs.region_size = static_cast<std::uint32_t>(stored.size());
        fs.region_address = 0x08000000;
        entry = romweld_entry{};
        entry.record.kind = ROMWELD_KIND_FILE;
        entry.data = storage.get();
        entry.size = static_cast<std::uint32_t>(stored.size());
        entry.encoding = encoding;
    }
    std::unique_ptr<std::uint8_t[]> storage;
    romweld_fs fs;
    romweld_entry entry;
};

// Decodes into a block of exactly capacity bytes; returns the status and,
// on success, the contents.
romweld_status decode(const lone_stream& s, std::uint32_t capacity, bytes* contents = nullptr) {
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::uint32_t>(capacity, 1)]);
    romweld_status status = romweld_decode(&s.fs, &s.entry, buffer.get(), capacity);
    if (contents && status == ROMWELD_OK) contents->assign(buffer.get(), buffer.get() + romweld_decoded_size(&s.entry));
    return status;
}

// Streams written out by hand, byte by byte, so that the decoder is checked
// against the format itself rather than against the tests' encoder.
TEST(DecodeStreams, HandMadeStreamsDecodeToTheirContents) {
    struct {
        const char* what;
        std::uint8_t encoding;
        bytes stored;
        std::string decoded;
    } cases[] = {
        {"lz77: three literals, then 7 bytes from 3 back",
         LZ77,
         {0x10, 10, 0, 0, 0x10, 'a', 'b', 'c', 0x40, 0x02},
         "abcabcabca"},
        {"lz77: a reference overlapping what it writes",
         LZ77,
         {0x10, 20, 0, 0, 0x20, 'x', 'y', 0xF0, 0x01},
         "xyxyxyxyxyxyxyxyxyxy"},
        {"lz77: a second flag byte",
         LZ77,
         {0x10, 9, 0, 0, 0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x00, '9'},
         "123456789"},
        {"rle: a run of 5, then one byte as it is", RLE, {0x30, 6, 0, 0, 0x82, 'a', 0x00, 'b'}, "aaaaab"},
        {"rle: the longest run and padding to 4", RLE, {0x30, 130, 0, 0, 0xFF, 'z', 0, 0}, std::string(130, 'z')},
        {"raw: copied", RAW, {'r', 'a', 'w'}, "raw"},
        {"lz77: empty", LZ77, {0x10, 0, 0, 0}, ""},
        {"rle: empty", RLE, {0x30, 0, 0, 0}, ""},
        // Codes 1 = 0 and 2 = 1; the symbols 1 2 1 2, then four of padding.
        {"huff4: two symbols, padded to 4 bytes", HUFF4, {0x24, 2, 0, 0, 0x01, 0xC0, 1, 2, 0, 0, 0, 0x50}, "!!"},
        // Codes a = 0, b = 10, c = 11; the node over b and c sits one pair
        // further than the next (an unused pair between).
        {"huff8: a child pair one pair away",
         HUFF8,
         {0x28, 4, 0, 0, 0x03, 0x80, 'a', 0xC1, 0, 0, 'b', 'c', 0, 0, 0, 0x58},
         "abca"},
        // j is nine ones: four of them (one and three of padding) take 36
        // bits, into a second unit.
        {"huff8: code words across two units",
         HUFF8,
         {0x28, 1, 0, 0, 0x09, 0x80, 'a', 0x80, 'b', 0x80, 'c', 0x80, 'd', 0x80, 'e', 0x80, 'f', 0x80, 'g', 0x80, 'h',
          0xC0, 'i', 'j', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xF0},
         "j"},
        {"huff8: one symbol", HUFF8, {0x28, 3, 0, 0, 0x01, 0xC0, 'z', 'z', 0, 0, 0, 0}, "zzz"},
        {"huff8: empty", HUFF8, {0x28, 0, 0, 0, 0x01, 0xC0, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        lone_stream s(c.encoding, c.stored);
        const std::string& expected = c.decoded;
        bytes contents;
        ASSERT_EQ(decode(s, romweld_decoded_size(&s.entry), &contents), ROMWELD_OK) << c.what;
        EXPECT_EQ(std::string(contents.begin(), contents.end()), expected) << c.what;
        romweld_stream_report report;
        EXPECT_EQ(romweld_check_stream(&s.fs, &s.entry, &report), ROMWELD_OK) << c.what;
        EXPECT_EQ(report.problem, nullptr) << c.what;
        EXPECT_EQ(report.written, c.encoding == RAW ? 0u : expected.size()) << c.what;
    }
}

// The awkward inputs of the format: lengths at the edges of a block, runs
// and matches at their limits, a match 4096 bytes back, incompressible bytes.
std::vector<std::pair<std::string, bytes>> awkward_inputs() {
    bytes block = random_bytes(4096, 7);
    return {
        {"empty", {}},
        {"1 byte", {0x41}},
        {"2 bytes", {0x41, 0x41}},
        {"3 bytes", {0x41, 0x41, 0x41}},
        {"run of 130", repeated(130, 0x55)},
        {"run of 131", repeated(131, 0x55)},
        {"run of 1000 zeros", repeated(1000, 0)},
        {"repeat 4096 back", join({block, block})},
        {"18-byte match", join({random_bytes(18, 1), random_bytes(40, 2), random_bytes(18, 1)})},
        {"19-byte match", join({random_bytes(19, 3), random_bytes(40, 4), random_bytes(19, 3)})},
        {"incompressible", random_bytes(3000, 5)},
        {"tiles", join({repeated(32, 0x11), random_bytes(32, 6), repeated(32, 0x11), repeated(64, 0x22)})},
    };
}

// Packed into an image, mounted (with word loads and with byte loads),
// looked up and decoded: every encoding gives back the input.
TEST(DecodeStreams, EveryEncodingRoundTripsThroughAMountedImage) {
    std::vector<stored_file> files;
    std::vector<bytes> inputs;
    for (const auto& [what, input] : awkward_inputs())
        for (std::uint8_t encoding : {RAW, LZ77, RLE, HUFF4, HUFF8}) {
            files.push_back({what + "." + std::to_string(encoding), encoding, encode_as(encoding, input)});
            inputs.push_back(input);
        }
    bytes image = image_with_files(bytes(100, 0xA5), files);
    for (std::size_t shift : {0, 1}) {
        bytes storage(shift, 0);
        storage.insert(storage.end(), image.begin(), image.end());
        romweld_fs fs;
        ASSERT_EQ(romweld_mount(&fs, storage.data() + shift, static_cast<std::uint32_t>(image.size()), 0x08000000, 0),
                  ROMWELD_OK);
        if (shift == 0) {
            EXPECT_EQ(fs.order, ROMWELD_ORDERED_ALL) << "encoded records keep the quick search";
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const stored_file& file = files[i];
            romweld_entry entry;
            ASSERT_EQ(romweld_lookup(&fs, file.name.c_str(), &entry), ROMWELD_OK) << file.name;
            EXPECT_EQ(romweld_encoding(&entry), file.encoding) << file.name;
            EXPECT_EQ(entry.size, file.stored.size()) << file.name;
            ASSERT_EQ(romweld_decoded_size(&entry), inputs[i].size()) << file.name;
            std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[inputs[i].size() + 1]);
            ASSERT_EQ(romweld_decode(&fs, &entry, out.get(), static_cast<std::uint32_t>(inputs[i].size())), ROMWELD_OK)
                << file.name;
            EXPECT_TRUE(std::equal(inputs[i].begin(), inputs[i].end(), out.get())) << file.name;
            romweld_stream_report report;
            EXPECT_EQ(romweld_check_stream(&fs, &entry, &report), ROMWELD_OK) << file.name;
            EXPECT_EQ(report.near_references, 0u) << file.name;
            if (file.encoding != RAW) {
                EXPECT_EQ(report.read, file.stored.size()) << file.name;
            }
        }
    }
}

// Streams built to break the decoder. None may make it write past the
// capacity or read past the stream; each is reported, with what is wrong.
TEST(DecodeStreams, HostileStreamsAreReportedNeverFollowedOutside) {
    struct {
        const char* what;
        std::uint8_t encoding;
        bytes stored;
        romweld_status status;
        std::uint32_t capacity;
        const char* problem;
    } cases[] = {
        {"reference before the start (first block)", LZ77, stream(LZ77, 8, {0x80, 0x50, 0x00}), ROMWELD_BAD_STREAM, 8,
         "reference before the start"},
        {"reference before the start (2 back after 1 byte)", LZ77, stream(LZ77, 8, {0x40, 'a', 0x00, 0x01}),
         ROMWELD_BAD_STREAM, 8, "reference before the start"},
        {"reference 4096 back after 4095 bytes", LZ77,
         stream(LZ77, 4200, join({lz77_stream(repeated(4095, 7)), {0x80, 0x0F, 0xFF}})), ROMWELD_BAD_STREAM, 4200,
         "reference before the start"},
        {"reference length past the declared size", LZ77, stream(LZ77, 10, {0x20, 'a', 'b', 0xF0, 0x01}),
         ROMWELD_BAD_STREAM, 10, "reference past the declared size"},
        {"lz77 body ends inside a block", LZ77, stream(LZ77, 10, {0x00, 'a', 'b', 'c'}), ROMWELD_BAD_STREAM, 10,
         "stream ends before the declared size"},
        {"lz77 body ends inside a reference", LZ77, stream(LZ77, 10, {0x10, 'a', 'b', 'c', 0x40}), ROMWELD_BAD_STREAM,
         10, "stream ends before the declared size"},
        {"lz77 body ends before a flag byte", LZ77, stream(LZ77, 9, {0x00, '1', '2', '3', '4', '5', '6', '7', '8'}),
         ROMWELD_BAD_STREAM, 9, "stream ends before the declared size"},
        {"lz77 declares 16 MiB from a 16-byte stream", LZ77, stream(LZ77, 0xFFFFFF, repeated(12, 0xFF)),
         ROMWELD_BAD_STREAM, 0xFFFFFF, "declared size impossible for the stream's length"},
        {"lz77 with 4 bytes after its end", LZ77, stream(LZ77, 1, {0x00, 'a', 0, 0, 0, 0}), ROMWELD_BAD_STREAM, 1,
         "bytes after the declared size"},
        {"rle run past the declared size", RLE, stream(RLE, 4, {0x82, 'a'}), ROMWELD_BAD_STREAM, 4,
         "run past the declared size"},
        {"rle literal block past the declared size", RLE, stream(RLE, 2, {0x02, 'a', 'b', 'c'}), ROMWELD_BAD_STREAM, 2,
         "run past the declared size"},
        {"rle run without its byte", RLE, stream(RLE, 5, {0x82}), ROMWELD_BAD_STREAM, 5,
         "stream ends before the declared size"},
        {"rle literal block cut short", RLE, stream(RLE, 4, {0x03, 'a', 'b'}), ROMWELD_BAD_STREAM, 4,
         "stream ends before the declared size"},
        {"rle declares 16 MiB from a 16-byte stream", RLE, stream(RLE, 0xFFFFFF, repeated(12, 0xFF)),
         ROMWELD_BAD_STREAM, 0xFFFFFF, "declared size impossible for the stream's length"},
        {"huffman tree-size byte that puts the bit stream off a word", HUFF8,
         stream(HUFF8, 4, {0x02, 0xC0, 'a', 'b', 0, 0, 0, 0, 0, 0}), ROMWELD_BAD_STREAM, 4,
         "bit stream not on a 4-byte boundary"},
        {"huffman tree table past the end", HUFF8, stream(HUFF8, 4, {0x07, 0xC0, 'a', 'b', 0, 0, 0, 0}),
         ROMWELD_BAD_STREAM, 4, "tree table past the end of the stream"},
        {"huffman stream of a tree-size byte alone", HUFF8, stream(HUFF8, 4, {0x01}), ROMWELD_BAD_STREAM, 4,
         "tree table past the end of the stream"},
        {"huffman node outside the table", HUFF8, stream(HUFF8, 4, {0x01, 0xC5, 'a', 'b', 0, 0, 0, 0}),
         ROMWELD_BAD_STREAM, 4, "tree node outside the table"},
        {"huffman inner node pointing past the table", HUFF8, stream(HUFF8, 4, {0x01, 0x00, 'a', 'b', 0, 0, 0, 0x80}),
         ROMWELD_BAD_STREAM, 4, "tree node outside the table"},
        {"huff4 symbol wider than 4 bits", HUFF4, stream(HUFF4, 4, {0x01, 0xC0, 0x1F, 0x02, 0, 0, 0, 0}),
         ROMWELD_BAD_STREAM, 4, "symbol wider than 4 bits"},
        {"huffman bit stream ends early", HUFF8, stream(HUFF8, 40, {0x01, 0xC0, 'a', 'b', 0, 0, 0, 0}),
         ROMWELD_BAD_STREAM, 40, "stream ends before the declared size"},
        // One byte decoded, but the BIOS reads the symbols of four: j, nine
        // bits, four times is more than the one unit there is.
        {"huffman bit stream without its padding symbols", HUFF8,
         stream(HUFF8, 1, {0x09, 0x80, 'a', 0x80, 'b', 0x80, 'c', 0x80, 'd', 0x80, 'e', 0x80, 'f', 0x80, 'g', 0x80, 'h',
                           0xC0, 'i', 'j', 0xFF, 0xFF, 0xFF, 0xFF}),
         ROMWELD_BAD_STREAM, 1, "stream ends before the declared size"},
        {"huffman with a unit after its end", HUFF8,
         stream(HUFF8, 4, {0x01, 0xC0, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0}), ROMWELD_BAD_STREAM, 4,
         "bytes after the declared size"},
        {"huffman declares 16 MiB from a 16-byte stream", HUFF8, stream(HUFF8, 0xFFFFFF, repeated(12, 0xFF)),
         ROMWELD_BAD_STREAM, 0xFFFFFF, "declared size impossible for the stream's length"},
        {"capacity one byte short (huff8)", HUFF8, huffman_stream(HUFF8, random_bytes(101, 8)), ROMWELD_NO_ROOM, 100,
         nullptr},
        {"capacity one byte short (lz77)", LZ77, lz77_stream(repeated(100, 3)), ROMWELD_NO_ROOM, 99, nullptr},
        {"capacity one byte short (rle)", RLE, rle_stream(repeated(100, 3)), ROMWELD_NO_ROOM, 99, nullptr},
        {"capacity one byte short (raw)", RAW, repeated(100, 3), ROMWELD_NO_ROOM, 99, nullptr},
        {"stream header of the other type", LZ77, rle_stream(repeated(10, 1)), ROMWELD_BAD_ENCODING, 10,
         "stream header disagrees with the record"},
        {"stream shorter than its header",
         RLE,
         {0x30, 1, 0},
         ROMWELD_BAD_ENCODING,
         10,
         "stream header disagrees with the record"},
        {"unknown encoding", 0x20, stream(0x20, 4, {0x00, 1, 2, 3, 4}), ROMWELD_BAD_ENCODING, 4,
         "stream header disagrees with the record"},
    };
    for (const auto& c : cases) {
        lone_stream s(c.encoding, c.stored);
        EXPECT_EQ(decode(s, c.capacity), c.status) << c.what;
        romweld_stream_report report;
        romweld_status checked = romweld_check_stream(&s.fs, &s.entry, &report);
        if (c.status == ROMWELD_NO_ROOM) {
            EXPECT_EQ(checked, ROMWELD_OK) << c.what << ": the stream itself is sound";
            continue;
        }
        EXPECT_EQ(checked, c.status) << c.what;
        EXPECT_STREQ(report.problem, c.problem) << c.what;
        EXPECT_LE(report.read, c.stored.size()) << c.what;
    }
}

// Thousands of generated streams, sound and hostile, packed as romweld
// packs files: every check, and every decode at every capacity edge, agrees
// with the tests' reference decoder (the console harness runs the same
// streams through the console's build of the decoder). The set holds every
// kind of fault, and references to the byte just before.
TEST(DecodeStreams, GeneratedStreamsAgreeWithTheReference) {
    const std::vector<stream_case> cases = stream_cases(3000, 22, 1500);
    std::vector<stored_file> files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string name = std::to_string(100000 + i);
        files.push_back({name, cases[i].encoding, cases[i].stored});
    }
    bytes image = image_with_files(bytes(64, 0), files);
    romweld_fs fs;
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), ROMWELD_OK);
    romweld_entry root;
    romweld_root(&fs, &root);
    std::map<std::string, std::size_t> faults;
    std::size_t near = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        romweld_entry entry;
        ASSERT_EQ(romweld_entry_at(&fs, &root, static_cast<std::uint32_t>(i), &entry), ROMWELD_OK) << i;
        EXPECT_EQ(compare_with_reference(fs, entry), "") << cases[i].what;
        decoded_stream decoded = decode_bios_stream(cases[i].stored, stream_rules::reader);
        ++faults[decoded.fault];
        if (decoded.fault.empty() && decoded.previous_byte_references > 0) ++near;
    }
    for (const char* fault :
         {"", "reference before the start", "reference past the declared size", "block past the declared size",
          "body ends early", "bytes left after the body", "declared size impossible for the stream's length"})
        EXPECT_GE(faults[fault], 20u) << "streams with the fault \"" << fault << "\"";
    EXPECT_GE(near, 20u) << "sound streams with references to the byte just before";
}

// A refused call leaves the buffer alone when it refuses up front.
TEST(DecodeStreams, NoRoomWritesNothing) {
    lone_stream s(LZ77, lz77_stream(repeated(64, 9)));
    bytes buffer(63, 0xEE);
    EXPECT_EQ(romweld_decode(&s.fs, &s.entry, buffer.data(), 63), ROMWELD_NO_ROOM);
    EXPECT_EQ(buffer, bytes(63, 0xEE));
}

// Every kind of token the format has, as the console's decoders meet them:
// references to the byte just before and overlapping their own output at
// both parities of the output, the longest runs and literal stretches, odd
// sizes, random tokens past the first 4 KiB. Each decodes at a destination
// 0, 1 and 2 bytes into its block, with a capacity one short (nothing
// written), exact and larger (nothing written past the contents), and
// romweld_check_stream gives the same verdict.
TEST(DecodeStreams, EveryTokenDecodesAtEveryDestinationAndCapacity) {
    lz77_writer near;
    near.literal(0x11);
    for (std::uint32_t length = 3; length <= 18; ++length) {
        near.reference(1, length);
        near.reference(2 + length % 2, length);
        near.literal(static_cast<std::uint8_t>(length));
    }
    rle_writer longest;
    longest.literals(random_bytes(128, 4));
    longest.run(0xC3, 130);
    longest.literals({1});
    longest.run(0x3C, 3);
    struct case_ {
        std::string what;
        std::uint8_t encoding;
        bytes stream, contents;
    };
    std::vector<case_> cases = {
        {"distances 1 to 3 from both parities", LZ77, near.stream(), near.contents()},
        {"the longest literal stretch and run", RLE, longest.stream(), longest.contents()},
        {"raw, odd size", RAW, random_bytes(301, 5), random_bytes(301, 5)},
    };
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
        std::size_t size = seed == 5 ? 6001 : 1 + seed * 37;
        lz77_writer lz = random_lz77(seed, size);
        rle_writer rle = random_rle(seed, size);
        cases.push_back({"random LZ77 " + std::to_string(size), LZ77, lz.stream(), lz.contents()});
        cases.push_back({"random run-length " + std::to_string(size), RLE, rle.stream(), rle.contents()});
    }
    for (const case_& c : cases) {
        lone_stream s(c.encoding, c.stream);
        std::uint32_t size = static_cast<std::uint32_t>(c.contents.size());
        EXPECT_EQ(romweld_check_stream(&s.fs, &s.entry, nullptr), ROMWELD_OK) << c.what;
        for (std::uint32_t offset : {0u, 1u, 2u})
            for (std::uint32_t capacity : {size - 1, size, size + 3}) {
                bytes block(offset + capacity + 3, 0xEE);
                romweld_status status = romweld_decode(&s.fs, &s.entry, block.data() + offset, capacity);
                bytes expected(offset, 0xEE);
                if (capacity >= size) {
                    EXPECT_EQ(status, ROMWELD_OK) << c.what;
                    expected.insert(expected.end(), c.contents.begin(), c.contents.end());
                } else {
                    EXPECT_EQ(status, ROMWELD_NO_ROOM) << c.what;
                }
                expected.resize(block.size(), 0xEE);
                EXPECT_EQ(block, expected) << c.what << ", offset " << offset << ", capacity " << capacity;
            }
    }
}

// An entry that does not lie in the mounted region is not read.
TEST(DecodeStreams, EntryOutsideTheRegionIsRefused) {
    lone_stream s(RAW, bytes(32, 1));
    bytes elsewhere(32, 2);
    romweld_entry entry = s.entry;
    entry.data = elsewhere.data();
    bytes out(32);
    EXPECT_EQ(romweld_decode(&s.fs, &entry, out.data(), 32), ROMWELD_OUT_OF_BOUNDS);
    entry = s.entry;
    entry.size = 33;
    EXPECT_EQ(romweld_decode(&s.fs, &entry, out.data(), 33), ROMWELD_OUT_OF_BOUNDS);
}

// The Vram calls cannot decode a reference to the byte just before: the
// check counts them, while the portable decoder decodes them.
TEST(DecodeStreams, CheckCountsReferencesToTheByteJustBefore) {
    lone_stream s(LZ77, stream(LZ77, 11, {0x40, 'a', 0x70, 0x00}));
    romweld_stream_report report;
    EXPECT_EQ(romweld_check_stream(&s.fs, &s.entry, &report), ROMWELD_OK);
    EXPECT_EQ(report.near_references, 1u);
    bytes contents;
    ASSERT_EQ(decode(s, 11, &contents), ROMWELD_OK);
    EXPECT_EQ(contents, repeated(11, 'a'));
}

// The record's encoding byte and the stream header, as the mount and the
// lookups check them.
TEST(EncodedRecords, EncodingByteAndStreamHeaderAreChecked) {
    const bytes system(64, 0);
    const bytes input = repeated(40, 'e');
    struct {
        const char* what;
        std::uint8_t encoding;
        bytes stored;
        std::uint8_t reserved;
        romweld_status status;
    } cases[] = {
        {"raw", RAW, input, 0, ROMWELD_OK},
        {"lz77", LZ77, lz77_stream(input), 0, ROMWELD_OK},
        {"rle", RLE, rle_stream(input), 0, ROMWELD_OK},
        {"huff4", HUFF4, huffman_stream(HUFF4, input), 0, ROMWELD_OK},
        {"huff8", HUFF8, huffman_stream(HUFF8, input), 0, ROMWELD_OK},
        {"huff4 record over a huff8 stream", HUFF4, huffman_stream(HUFF8, input), 0, ROMWELD_BAD_ENCODING},
        {"huff8 stream of 3 bytes", HUFF8, {0x28, 40, 0}, 0, ROMWELD_BAD_ENCODING},
        {"unknown encoding 0x20", 0x20, stream(0x20, 40, {0x80, 'e'}), 0, ROMWELD_BAD_ENCODING},
        {"unknown encoding 0xFF", 0xFF, input, 0, ROMWELD_BAD_ENCODING},
        {"lz77 record over a run-length stream", LZ77, rle_stream(input), 0, ROMWELD_BAD_ENCODING},
        {"rle record over raw bytes", RLE, input, 0, ROMWELD_BAD_ENCODING},
        {"lz77 stream of 3 bytes", LZ77, {0x10, 40, 0}, 0, ROMWELD_BAD_ENCODING},
        {"lz77 stream of 0 bytes", LZ77, {}, 0, ROMWELD_BAD_ENCODING},
        {"reserved byte 3 set", RAW, input, 1, ROMWELD_BAD_RESERVED},
    };
    for (const auto& c : cases) {
        bytes image = image_with_files(system, {{"f", c.encoding, c.stored}, {"g", RAW, input}});
        std::size_t table = load32(image, 64 + 16 + 4) - 0x08000000;
        image[table + 3] = c.reserved;
        romweld_fs fs{};
        fs.region = image.data();
        fs.region_size = static_cast<std::uint32_t>(image.size());
        fs.region_address = 0x08000000;
        EXPECT_EQ(romweld_check_header(&fs, 64), c.status) << c.what;
        // A failed mount leaves an empty region: the records are then read
        // through a structure filled by hand.
        if (c.status != ROMWELD_OK) {
            fs.region_size = static_cast<std::uint32_t>(image.size());
            fs.header_offset = 64;
            fs.root = romweld_decode_dir_entry(image.data() + 64 + 16);
        }
        romweld_entry root, entry;
        romweld_root(&fs, &root);
        EXPECT_EQ(romweld_entry_at(&fs, &root, 0, &entry), c.status) << c.what;
        for (std::size_t shift : {0, 1}) {
            bytes storage(shift, 0);
            storage.insert(storage.end(), image.begin(), image.end());
            fs.region = storage.data() + shift;
            EXPECT_EQ(romweld_lookup(&fs, "f", &entry), c.status == ROMWELD_OK ? ROMWELD_OK : ROMWELD_NOT_FOUND)
                << c.what << ", shifted by " << shift;
            EXPECT_EQ(romweld_lookup(&fs, "g", &entry), ROMWELD_OK) << c.what;
        }
    }
}

// A directory's table is never a stream, whatever its first bytes hold.
TEST(EncodedRecords, AnEncodedDirectoryIsRefused) {
    for (std::uint8_t encoding : {LZ77, RLE, HUFF4, HUFF8}) {
        image_builder builder(64);
        bytes file = builder.file("x", {encoding, 1, 0, 0, 0});
        bytes directory = builder.directory("d", {file});
        directory[2] = encoding;
        bytes image = builder.finish({directory});
        romweld_fs fs{};
        fs.region = image.data();
        fs.region_size = static_cast<std::uint32_t>(image.size());
        fs.region_address = 0x08000000;
        EXPECT_EQ(romweld_check_header(&fs, 64), ROMWELD_BAD_ENCODING) << int{encoding};
    }
}

// A version 1 image never held an encoded file: wherever its record lies,
// the mount, the entries of a directory and every search (halving, record
// by record, with byte loads) refuse it as they refuse an unknown encoding,
// and read the raw file beside it. The same image says version 2 to hold it.
TEST(EncodedRecords, AVersionOneImageHoldsNoEncodedFile) {
    const bytes input = repeated(40, 'e');
    for (bool in_root : {true, false}) {
        image_builder builder(64);
        bytes raw = builder.file("r", input);
        bytes packed = builder.file("z", lz77_stream(input));
        packed[2] = LZ77;
        bytes image = in_root ? builder.finish({raw, packed}) : builder.finish({builder.directory("d", {raw, packed})});
        const std::string where = in_root ? "" : "d/";
        for (std::uint8_t version : {1, 2}) {
            image[64 + 2] = version;
            const std::string what = where + "z in version " + std::to_string(version);
            const bool refused = version == 1;
            // The mount checks the root's records: there the image is refused.
            romweld_fs fs;
            EXPECT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0),
                      refused && in_root ? ROMWELD_NOT_FOUND : ROMWELD_OK)
                << what;
            fs = romweld_fs{image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0, {}, 0};
            EXPECT_EQ(romweld_check_header(&fs, 64), refused && in_root ? ROMWELD_BAD_ENCODING : ROMWELD_OK) << what;
            // Read on through a structure filled by hand, in each search.
            for (std::size_t shift : {0, 1})
                for (std::uint32_t order : {std::uint32_t{ROMWELD_ORDERED_ALL}, std::uint32_t{0}}) {
                    bytes storage(shift, 0);
                    storage.insert(storage.end(), image.begin(), image.end());
                    fs = romweld_fs{storage.data() + shift,
                                    static_cast<std::uint32_t>(image.size()),
                                    0x08000000,
                                    64,
                                    romweld_decode_dir_entry(image.data() + 64 + 16),
                                    order};
                    const std::string how =
                        what + ", shift " + std::to_string(shift) + ", order " + std::to_string(order);
                    romweld_entry directory, entry;
                    ASSERT_EQ(romweld_lookup(&fs, where.c_str(), &directory), ROMWELD_OK) << how;
                    EXPECT_EQ(romweld_entry_at(&fs, &directory, 0, &entry), ROMWELD_OK) << how;
                    EXPECT_EQ(romweld_entry_at(&fs, &directory, 1, &entry), refused ? ROMWELD_BAD_ENCODING : ROMWELD_OK)
                        << how;
                    EXPECT_EQ(romweld_find_in(&fs, &directory, "z", 1, &entry),
                              refused ? ROMWELD_NOT_FOUND : ROMWELD_OK)
                        << how;
                    EXPECT_EQ(romweld_lookup(&fs, (where + "z").c_str(), &entry),
                              refused ? ROMWELD_NOT_FOUND : ROMWELD_OK)
                        << how;
                    ASSERT_EQ(romweld_lookup(&fs, (where + "r").c_str(), &entry), ROMWELD_OK) << how;
                    EXPECT_EQ(entry.size, input.size()) << how;
                }
        }
    }
}

// Version 1 and 2 headers mount; other versions keep their own status.
TEST(EncodedRecords, HeaderVersionsOneAndTwoMount) {
    const bytes input = repeated(40, 'e');
    bytes image = image_with_files(bytes(64, 0), {{"f", RAW, input}});
    for (std::uint8_t version : {1, 2, 3, 0}) {
        image[64 + 2] = version;
        romweld_fs fs;
        romweld_status expected = version == 1 || version == 2 ? ROMWELD_OK : ROMWELD_BAD_VERSION;
        EXPECT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), expected)
            << int{version};
    }
}

TEST(EncodedRecords, NewStatusesHaveTheirOwnText) {
    for (romweld_status status : {ROMWELD_BAD_ENCODING, ROMWELD_BAD_STREAM, ROMWELD_NO_ROOM})
        EXPECT_STRNE(romweld_status_text(status), "unknown") << status;
}

// The committed image of the encoded worked example (format version 2):
// every reader to come keeps reading it as it reads it today.
TEST(GoldenImage, ReadsTheEncodedWorkedExample) {
    bytes image = read_file(encoded_golden_image_path());
    romweld_fs fs;
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), ROMWELD_OK);
    EXPECT_EQ(image[fs.header_offset + 2], 2);
    struct {
        const char* path;
        std::uint32_t encoding;
        std::string contents;
    } cases[] = {
        {"a.txt", ROMWELD_ENCODING_RAW, "hello"},
        {"gfx/ab", ROMWELD_ENCODING_LZ77, "ABABABABABABABABABAB"},
        {"zeros", ROMWELD_ENCODING_RLE, std::string(40, '\0')},
    };
    for (const auto& c : cases) {
        romweld_entry entry;
        ASSERT_EQ(romweld_lookup(&fs, c.path, &entry), ROMWELD_OK) << c.path;
        EXPECT_EQ(romweld_encoding(&entry), c.encoding) << c.path;
        ASSERT_EQ(romweld_decoded_size(&entry), c.contents.size()) << c.path;
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[c.contents.size()]);
        ASSERT_EQ(romweld_decode(&fs, &entry, out.get(), static_cast<std::uint32_t>(c.contents.size())), ROMWELD_OK)
            << c.path;
        EXPECT_EQ(std::string(out.get(), out.get() + c.contents.size()), c.contents) << c.path;
        romweld_stream_report report;
        EXPECT_EQ(romweld_check_stream(&fs, &entry, &report), ROMWELD_OK) << c.path;
        EXPECT_EQ(report.near_references, 0u) << c.path;
    }
}

}  // namespace
