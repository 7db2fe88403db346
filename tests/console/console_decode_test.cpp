// The decoder as the console runs it, which no host build reaches (Thumb or
// ARM code, the console's memories): the decode harness (decode_harness/)
// in the emulator, over generated streams, sound and hostile, each checked
// and decoded at every capacity edge, against the answers of the tests'
// reference decoder. The harness compares and reports only disagreements.
// It runs in both its builds: the decoders in IWRAM (the default) and in ROM
// (ROMWELD_DECODE_IN_ROM), where Thumb code calls ARM code in the cartridge.
#include <gtest/gtest.h>

#include <sstream>

#include "decode_harness/plan.h"
#include "support/bios_streams.h"
#include "support/fixture_tree.h"
#include "support/process.h"
#include "support/stream_cases.h"
#include "support/stream_oracle.h"

extern "C" {
#include "crc32.h"
}

namespace {

using namespace test_support;

// Streams of the set, and the most any of them decodes to: the blocks must
// hold every watched byte.
constexpr std::size_t STREAMS = 1500;
constexpr std::uint32_t MAX_SIZE = 1200;
// Emulated frames the harness may take: it needs about 5,000 (the build with
// the decoders in ROM, the slower one, at four destinations a memory), and a
// harness that hangs then fails in seconds instead of running into the
// test's time limit.
constexpr const char* FRAMES = "10000";

void put32(bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Where a decode goes: a memory, and the destination's offset in its block.
struct destination {
    std::uint8_t memory;
    std::uint8_t offset;
};

// The image the harness runs on: the streams as files of the root, and the
// plan of what it must find, with a line of description per decode.
struct harness_run {
    std::vector<stream_case> streams;
    bytes image;
    std::size_t checks = 0;
    std::vector<std::string> decodes;
};

harness_run make_run(const bytes& program, const std::vector<destination>& destinations) {
    harness_run run;
    run.streams = stream_cases(STREAMS, 2022, MAX_SIZE);
    // The streams' names, all digits, sort before the plan's: stream i is
    // entry i of the root.
    std::vector<stored_file> files;
    for (std::size_t i = 0; i < run.streams.size(); ++i)
        files.push_back({std::to_string(100000 + i), run.streams[i].encoding, run.streams[i].stored});
    bytes checks, plan;
    for (std::size_t i = 0; i < run.streams.size(); ++i) {
        const stream_case& c = run.streams[i];
        const std::uint32_t index = static_cast<std::uint32_t>(i);
        expected_check check = expect_check(c.encoding, c.stored);
        for (std::uint32_t value :
             {index, static_cast<std::uint32_t>(check.status), check.read, check.written, check.near_references})
            put32(checks, value);
        for (std::uint32_t capacity : capacity_edges(declared_size(c.encoding, c.stored)))
            for (const destination& to : destinations) {
                const std::uint32_t number = static_cast<std::uint32_t>(run.decodes.size());
                const std::uint32_t watched = to.offset + watched_length(c.encoding, c.stored, capacity);
                bytes block;
                for (std::uint32_t k = 0; k < (watched + 3) / 4; ++k) put32(block, harness_fill_word(number, k));
                block.resize(watched);
                expected_decode expected =
                    expect_decode(c.encoding, c.stored, capacity, bytes(block.begin() + to.offset, block.end()));
                std::copy(expected.window.begin(), expected.window.end(), block.begin() + to.offset);
                put32(plan, index);
                put32(plan, capacity);
                put32(plan, watched);
                plan.push_back(to.memory);
                plan.push_back(to.offset);
                plan.push_back(static_cast<std::uint8_t>(expected.status));
                plan.push_back(0);
                put32(plan, crc32_of(block.data(), static_cast<std::uint32_t>(block.size())));
                run.decodes.push_back(c.what + ", capacity " + std::to_string(capacity) + ", " +
                                      (to.memory == HARNESS_VRAM ? "VRAM" : "EWRAM") + " + " +
                                      std::to_string(to.offset) + ": expected status " +
                                      std::to_string(expected.status));
            }
    }
    run.checks = run.streams.size();
    files.push_back({HARNESS_CHECKS, RAW, checks});
    files.push_back({HARNESS_PLAN, RAW, plan});
    run.image = image_with_files(program, files);
    return run;
}

// A build of the harness, and the memory its decoders must run from (the
// top byte of their address).
struct harness_build {
    const char* name;
    const char* program;
    unsigned long region;
};

void PrintTo(const harness_build& build, std::ostream* out) { *out << build.name; }

const harness_build harness_builds[] = {
    {"iwram", ROMWELD_DECODE_HARNESS, 0x03},
    {"rom", ROMWELD_DECODE_HARNESS_ROM, 0x08},
};

// Runs the harness in the emulator; each disagreement it reports fails the
// test with the case's description, and so do decoders that run from
// another memory than the build's.
void expect_agreement(const harness_run& run, unsigned long region) {
    temp_dir dir;
    fs::path image = dir / "harness.gba";
    write_file(image, run.image);
    process_result result = run_process({GBA_RUN_BINARY, "--frames", FRAMES, image.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    bool done = false, placed = false;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) fields.push_back(part);
        ASSERT_GE(fields.size(), 2u) << line;
        std::size_t number = std::stoul(fields[1]);
        if (fields[0] == "decoders") {
            EXPECT_EQ(number, region) << "the memory the decoders run from";
            placed = true;
        } else if (fields[0] == "done") {
            ASSERT_EQ(fields.size(), 4u) << line;
            EXPECT_EQ(std::stoul(fields[1]), run.checks) << "checks run";
            EXPECT_EQ(std::stoul(fields[2]), run.decodes.size()) << "decodes run";
            EXPECT_EQ(fields[3], "0") << "disagreements";
            done = true;
        } else if (fields[0] == "check" && number < run.streams.size()) {
            expected_check want = expect_check(run.streams[number].encoding, run.streams[number].stored);
            ADD_FAILURE() << "check of " << run.streams[number].what << ": gave " << line << ", expected status "
                          << want.status << ", read " << want.read << ", written " << want.written << ", near "
                          << want.near_references;
        } else if (fields[0] == "decode" && number < run.decodes.size()) {
            ADD_FAILURE() << "decode of " << run.decodes[number] << ": gave " << line;
        } else {
            ADD_FAILURE() << "harness: " << line;
        }
    }
    EXPECT_TRUE(placed) << result.out;
    EXPECT_TRUE(done) << result.out;
}

class ConsoleDecode : public testing::TestWithParam<harness_build> {
protected:
    void expect_agreement_at(const std::vector<destination>& destinations) {
        expect_agreement(make_run(read_file(GetParam().program), destinations), GetParam().region);
    }
};

// Every check, and every decode into EWRAM at each of the four places in a
// word (the decoders store words and halfwords by the destination's
// alignment).
TEST_P(ConsoleDecode, ChecksAndDecodesIntoEwramAgreeWithTheReference) {
    expect_agreement_at({{HARNESS_EWRAM, 0}, {HARNESS_EWRAM, 1}, {HARNESS_EWRAM, 2}, {HARNESS_EWRAM, 3}});
}

// Every decode into VRAM, which takes no byte stores, at each of the four
// places in a word.
TEST_P(ConsoleDecode, DecodesIntoVramAgreeWithTheReference) {
    expect_agreement_at({{HARNESS_VRAM, 0}, {HARNESS_VRAM, 1}, {HARNESS_VRAM, 2}, {HARNESS_VRAM, 3}});
}

INSTANTIATE_TEST_SUITE_P(Decoders, ConsoleDecode, testing::ValuesIn(harness_builds),
                         [](const testing::TestParamInfo<harness_build>& info) { return info.param.name; });

}  // namespace
