/*
 * Works out, from the reference decoder alone, what the reader must answer for one stored file,
 * and compares that with what romweld_check_stream and romweld_decode do on a mounted entry. Both
 * expectations never decode a raw file, and first refuse a stream whose header does not start with
 * its encoding byte. compare_with_reference checks once, then decodes at each capacity edge into a
 * heap block sized by watched_length, and returns the first disagreement.
 */
#include "support/stream_oracle.h"

#include <algorithm>

#include "support/bios_stream_reference.h"

namespace test_support {

namespace {

// A record's encoding agrees with its stream when the stream starts with a
// whole header of that type; the mount hands out no other.
bool header_agrees(std::uint8_t encoding, const bytes& stored) { return stored.size() >= 4 && stored[0] == encoding; }

}  // namespace

// A stream's size is the 24-bit little-endian number in header bytes 1 to 3, so 0x00 0x01 0x00
// declares 256. Fewer than 4 stored bytes declare 0.
std::uint32_t declared_size(std::uint8_t encoding, const bytes& stored) {
    if (encoding == ROMWELD_ENCODING_RAW) return static_cast<std::uint32_t>(stored.size());
    if (stored.size() < 4) return 0;
    return stored[1] | stored[2] << 8 | stored[3] << 16;
}

expected_check expect_check(std::uint8_t encoding, const bytes& stored) {
    expected_check out;
    if (encoding == ROMWELD_ENCODING_RAW) return out;
    if (!header_agrees(encoding, stored)) {
        out.status = ROMWELD_BAD_ENCODING;
        return out;
    }
    // The counts are taken even when the reference faults, so a corrupt stream must also agree on
    // how far it got.
    decoded_stream decoded = decode_bios_stream(stored, stream_rules::reader);
    out.status = decoded.fault.empty() ? ROMWELD_OK : ROMWELD_BAD_STREAM;
    out.read = static_cast<std::uint32_t>(decoded.read);
    out.written = static_cast<std::uint32_t>(decoded.bytes.size());
    out.near_references = static_cast<std::uint32_t>(decoded.previous_byte_references);
    return out;
}

expected_decode expect_decode(std::uint8_t encoding, const bytes& stored, std::uint32_t capacity, bytes window) {
    expected_decode out{ROMWELD_OK, std::move(window)};
    bytes contents = stored;
    if (encoding != ROMWELD_ENCODING_RAW) {
        if (!header_agrees(encoding, stored)) return {ROMWELD_BAD_ENCODING, std::move(out.window)};
        // A declared size no body of its length holds is refused before the
        // capacity is looked at; any other fault shows only while decoding.
        if (!declared_size_possible(stored)) return {ROMWELD_BAD_STREAM, std::move(out.window)};
        decoded_stream decoded = decode_bios_stream(stored, stream_rules::reader);
        out.status = decoded.fault.empty() ? ROMWELD_OK : ROMWELD_BAD_STREAM;
        contents = std::move(decoded.bytes);
    }
    // The capacity test comes after decoding and outranks its fault: a corrupt stream declaring
    // more than the capacity expects NO_ROOM, and nothing is copied. A raw file of 20 bytes at
    // capacity 19 is refused the same way.
    if (declared_size(encoding, stored) > capacity) return {ROMWELD_NO_ROOM, std::move(out.window)};
    // Only the bytes produced are laid over the window's front. The rest keeps what it held, so
    // any write past the contents is a mismatch.
    std::copy_n(contents.begin(), std::min(contents.size(), out.window.size()), out.window.begin());
    return out;
}

std::vector<std::uint32_t> capacity_edges(std::uint32_t declared) {
    // Declared 3 gives 0, 2, 3, 4, 5, 8 and 0xFFFFFFFF. Declared 0 has no one-short edge and, once
    // duplicates go, gives 0, 1, 2, 5 and 0xFFFFFFFF.
    std::vector<std::uint32_t> edges{0, declared, declared + 1, declared + 2, declared + 5, 0xFFFFFFFFu};
    if (declared > 0) edges.push_back(declared - 1);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

std::uint32_t watched_length(std::uint8_t encoding, const bytes& stored, std::uint32_t capacity) {
    bool possible = encoding == ROMWELD_ENCODING_RAW || declared_size_possible(stored);
    // This is worked in 64 bits so that contents + 16 cannot wrap. With declared 20, capacity 19
    // watches 35 bytes and capacity 0xFFFFFFFF watches 52. An impossible size watches at most 32.
    std::uint64_t contents = possible ? declared_size(encoding, stored) : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, contents + 16) + 16);
}

std::string compare_with_reference(const romweld_fs& fs, const romweld_entry& entry) {
    const std::uint8_t encoding = static_cast<std::uint8_t>(entry.encoding);
    const bytes stored(entry.data, entry.data + entry.size);
    const std::string subject = std::string(entry.name, entry.name_size) + ": ";
    expected_check want = expect_check(encoding, stored);
    romweld_stream_report report;
    romweld_status status = romweld_check_stream(&fs, &entry, &report);
    if (status != want.status || report.read != want.read || report.written != want.written ||
        report.near_references != want.near_references)
        return subject + "check gave status " + std::to_string(status) + ", read " + std::to_string(report.read) +
               ", written " + std::to_string(report.written) + ", near " + std::to_string(report.near_references) +
               "; the reference " + std::to_string(want.status) + ", " + std::to_string(want.read) + ", " +
               std::to_string(want.written) + ", " + std::to_string(want.near_references);
    for (std::uint32_t capacity : capacity_edges(declared_size(encoding, stored)))
        for (std::uint32_t offset : {0u, 1u}) {
            const std::uint32_t watched = watched_length(encoding, stored, capacity);
            // One block, the destination at offset: a write outside it is
            // an error under AddressSanitizer.
            std::vector<std::uint8_t> block(offset + watched);
            // Any 256 consecutive bytes of this pattern all differ, so a stray fill or a shifted
            // copy shows. Byte 0 is 0xA5, which the offset-1 test below relies on.
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
            bytes before(block.begin() + offset, block.end());
            expected_decode expected = expect_decode(encoding, stored, capacity, before);
            status = romweld_decode(&fs, &entry, block.data() + offset, capacity);
            const std::string where = " at capacity " + std::to_string(capacity) + ", offset " + std::to_string(offset);
            if (status != expected.status)
                return subject + "decode gave status " + std::to_string(status) + where + "; the reference " +
                       std::to_string(expected.status);
            if (!std::equal(expected.window.begin(), expected.window.end(), block.begin() + offset))
                return subject + "decode left other bytes than the reference" + where;
            // At offset 1 one byte before the destination lies inside the block, so a write just
            // before it is caught here rather than by AddressSanitizer.
            if (offset == 1 && block[0] != 0xA5) return subject + "decode wrote before the destination" + where;
        }
    return "";
}

}  // namespace test_support
