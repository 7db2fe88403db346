/*
 * Decodes the BIOS's LZ77 and run-length streams item by item and hands Huffman ones to
 * decode_huffman_stream, reporting the first fault as text. decode_bios_stream reads the 4-byte
 * header (type, then a 24-bit little-endian size), checks the type and, under reader rules, the
 * size's bound, then picks a body decoder. Each decoder sets read to the start of an item before
 * checking it, so on a fault read points there.
 */
#include "support/bios_stream_reference.h"

#include "support/huffman_reference.h"

namespace test_support {

namespace {

const char* const ENDS_EARLY = "body ends early";

// The body of a stream, read one byte at a time; an item looks ahead before
// it takes its bytes, so that one cut short is not decoded at all.
struct body_reader {
    const std::vector<std::uint8_t>& stream;
    // Starts past the header. Every read follows a has() check, so at never passes stream.size()
    // and has() never underflows.
    std::size_t at = 4;

    bool has(std::size_t n) const { return stream.size() - at >= n; }
    std::uint8_t peek(std::size_t i) const { return stream[at + i]; }
    std::uint8_t next() { return stream[at++]; }
};

std::string decode_lz77_body(body_reader& in, std::size_t size, stream_rules rules, decoded_stream& out) {
    while (out.bytes.size() < size) {
        out.read = in.at;
        if (!in.has(1)) return ENDS_EARLY;
        std::uint8_t flags = in.next();
        for (int bit = 7; bit >= 0; --bit) {
            // The mask (2u << bit) - 1 covers this bit and every lower one: at bit 5 it is 0x3F.
            if (out.bytes.size() == size) {
                // Items the flag byte announces beyond the end are never
                // read; romweld leaves their bits clear.
                if (rules == stream_rules::exact && (flags & ((2u << bit) - 1)) != 0)
                    return "flag bits set past the end";
                break;
            }
            out.read = in.at;
            if ((flags >> bit & 1) == 0) {
                if (!in.has(1)) return ENDS_EARLY;
                out.bytes.push_back(in.next());
                continue;
            }
            if (!in.has(2)) return ENDS_EARLY;
            // The high nibble is length - 3 and the low nibble is the distance's top 4 bits, so
            // lengths run 3 to 18 and distances 1 to 4096: 0x2F 0xFF copies 5 bytes from 4096
            // back.
            std::size_t length = (in.peek(0) >> 4) + 3u;
            std::size_t distance = ((in.peek(0) & 0x0Fu) << 8 | in.peek(1)) + 1u;
            if (distance > out.bytes.size()) return "reference before the start";
            if (out.bytes.size() + length > size) return "reference past the declared size";
            // The reference is consumed only after both checks pass, so a faulty one leaves read
            // at its start.
            in.at += 2;
            if (distance == 1) ++out.previous_byte_references;
            // Copying byte by byte lets a reference overlap its own output: after 'A', distance 1
            // and length 4 give 'AAAAA'.
            for (std::size_t i = 0; i < length; ++i) out.bytes.push_back(out.bytes[out.bytes.size() - distance]);
        }
    }
    out.read = in.at;
    return "";
}

std::string decode_rle_body(body_reader& in, std::size_t size, decoded_stream& out) {
    while (out.bytes.size() < size) {
        out.read = in.at;
        if (!in.has(1)) return ENDS_EARLY;
        std::uint8_t flag = in.peek(0);
        bool run = (flag & 0x80) != 0;
        // A run repeats one byte 3 to 130 times, and a literal block holds 1 to 128 bytes: 0x85
        // repeats the next byte 8 times.
        std::size_t count = run ? (flag & 0x7Fu) + 3u : (flag & 0x7Fu) + 1u;
        // This check precedes the length check, so a block that is too long and also cut short is
        // reported as past the size.
        if (out.bytes.size() + count > size) return "block past the declared size";
        if (!in.has(run ? 2 : 1 + count)) return ENDS_EARLY;
        in.next();
        if (run) {
            std::uint8_t value = in.next();
            out.bytes.insert(out.bytes.end(), count, value);
        } else {
            for (std::size_t i = 0; i < count; ++i) out.bytes.push_back(in.next());
        }
    }
    out.read = in.at;
    return "";
}

}  // namespace

bool declared_size_possible(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < 4) return false;
    std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    // Two stream bytes make at most 18 bytes (an LZ77 reference), 130 (a
    // run), 4 (sixteen 1-bit codes of 4-bit symbols) or 8 (of 8-bit ones).
    std::size_t most = stream[0] == 0x10 ? 18 : stream[0] == 0x30 ? 130 : stream[0] == 0x24 ? 8 : 16;
    // A 10-byte LZ77 stream has 6 body bytes, which allow at most 6 * 18 / 2 = 54 bytes.
    return size <= (stream.size() - 4) * most / 2;
}

decoded_stream decode_bios_stream(const std::vector<std::uint8_t>& stream, stream_rules rules) {
    decoded_stream out;
    if (stream.size() < 4) {
        out.fault = "shorter than its header";
        return out;
    }
    std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    body_reader in{stream};
    out.read = 4;
    bool huffman = stream[0] == 0x24 || stream[0] == 0x28;
    if (stream[0] != 0x10 && stream[0] != 0x30 && !huffman) {
        out.fault = "unknown type byte";
        return out;
    }
    if (rules == stream_rules::reader && !declared_size_possible(stream)) {
        out.fault = "declared size impossible for the stream's length";
        return out;
    }
    if (huffman)
        out.fault = decode_huffman_stream(stream, size, out.bytes, out.read);
    else
        out.fault = stream[0] == 0x10 ? decode_lz77_body(in, size, rules, out) : decode_rle_body(in, size, out);
    std::size_t padding = rules == stream_rules::reader ? 3 : 0;
    // Leftovers are judged only when there is no fault, and under reader rules 3 bytes pass but 4
    // do not.
    if (out.fault.empty() && stream.size() - out.read > padding) out.fault = "bytes left after the body";
    return out;
}

}  // namespace test_support
