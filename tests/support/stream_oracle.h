// What the console reader's decoder (romweld_check_stream, romweld_decode)
// must answer for a stored file, told by the tests' reference decoder alone
// (bios_stream_reference.h): the differential check of the reader fuzzer
// and of the console's decode harness.
#ifndef ROMWELD_TESTS_SUPPORT_STREAM_ORACLE_H
#define ROMWELD_TESTS_SUPPORT_STREAM_ORACLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "reader/romweld_fs.h"
#include "support/fixture_tree.h"

namespace test_support {

// romweld_check_stream()'s status and report.
struct expected_check {
    romweld_status status = ROMWELD_OK;
    std::uint32_t read = 0, written = 0, near_references = 0;
};

// For a file whose record says encoding and whose stored bytes are stored
// (raw, or a stream: what a mounted entry may hold).
expected_check expect_check(std::uint8_t encoding, const bytes& stored);

// romweld_decode() with a capacity, into a destination whose watched bytes
// (from the destination on) held window before the call: its status, and
// the window after. Only the decoded contents change, on success or, on a
// corrupt stream, as far as they were decoded; nothing after them, up to
// the capacity or past it.
struct expected_decode {
    romweld_status status = ROMWELD_OK;
    bytes window;
};
expected_decode expect_decode(std::uint8_t encoding, const bytes& stored, std::uint32_t capacity, bytes window);

// The contents' length a file declares: its stream header's size, or its
// own for a raw file.
std::uint32_t declared_size(std::uint8_t encoding, const bytes& stored);

// Capacities at every edge of a declared size: none, one short, exact, one
// to five more (odd and even), and all of memory.
std::vector<std::uint32_t> capacity_edges(std::uint32_t declared);

// How many bytes from the destination on to watch for a capacity: every
// byte up to it and 16 after it, but no more than 32 past the contents (past
// none when the declared size cannot be true: nothing may be written then).
std::uint32_t watched_length(std::uint8_t encoding, const bytes& stored, std::uint32_t capacity);

// Runs romweld_check_stream() on a mounted file, and romweld_decode() at
// every capacity edge into an aligned and an odd destination (each a heap
// block of exactly the watched bytes), against the expectations above: ""
// when every answer agrees, else the first that does not.
std::string compare_with_reference(const romweld_fs& fs, const romweld_entry& entry);

}  // namespace test_support

#endif
