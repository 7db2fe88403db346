#include "support/bios_stream_reference.h"

#include "support/huffman_reference.h"

namespace test_support {

namespace {

// Reads the body of a stream one byte at a time, noting a read past its end.
struct body_reader {
    const std::vector<std::uint8_t>& stream;
    std::size_t at = 4;
    bool overrun = false;

    std::uint8_t next() {
        if (at >= stream.size()) {
            overrun = true;
            return 0;
        }
        return stream[at++];
    }
};

std::string decode_lz77_body(body_reader& in, std::size_t size, decoded_stream& out) {
    while (out.bytes.size() < size) {
        std::uint8_t flags = in.next();
        for (int bit = 7; bit >= 0; --bit) {
            if (out.bytes.size() == size) {
                // Items the flag byte announces beyond the end are never
                // read; romweld leaves their bits clear.
                if ((flags & ((2u << bit) - 1)) != 0) return "flag bits set past the end";
                break;
            }
            if ((flags >> bit & 1) == 0) {
                out.bytes.push_back(in.next());
                continue;
            }
            std::uint8_t high = in.next();
            std::uint8_t low = in.next();
            std::size_t length = (high >> 4) + 3u;
            std::size_t distance = ((high & 0x0Fu) << 8 | low) + 1u;
            if (distance > out.bytes.size()) return "reference before the start";
            if (out.bytes.size() + length > size) return "reference past the declared size";
            if (distance == 1) out.refers_to_previous_byte = true;
            for (std::size_t i = 0; i < length; ++i) out.bytes.push_back(out.bytes[out.bytes.size() - distance]);
        }
    }
    return "";
}

std::string decode_rle_body(body_reader& in, std::size_t size, decoded_stream& out) {
    while (out.bytes.size() < size) {
        std::uint8_t flag = in.next();
        bool run = (flag & 0x80) != 0;
        std::size_t count = run ? (flag & 0x7Fu) + 3u : (flag & 0x7Fu) + 1u;
        if (out.bytes.size() + count > size) return "block past the declared size";
        if (run) {
            std::uint8_t value = in.next();
            out.bytes.insert(out.bytes.end(), count, value);
        } else {
            for (std::size_t i = 0; i < count; ++i) out.bytes.push_back(in.next());
        }
    }
    return "";
}

}  // namespace

decoded_stream decode_bios_stream(const std::vector<std::uint8_t>& stream) {
    decoded_stream out;
    if (stream.size() < 4) {
        out.fault = "shorter than its header";
        return out;
    }
    std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    body_reader in{stream};
    if (stream[0] == 0x10)
        out.fault = decode_lz77_body(in, size, out);
    else if (stream[0] == 0x30)
        out.fault = decode_rle_body(in, size, out);
    else if (stream[0] == 0x24 || stream[0] == 0x28)
        out.fault = decode_huffman_stream(stream, size, out.bytes);
    else
        out.fault = "unknown type byte";
    if (stream[0] == 0x24 || stream[0] == 0x28) return out;  // checked its own end
    if (out.fault.empty() && in.overrun) out.fault = "body ends early";
    if (out.fault.empty() && in.at != stream.size()) out.fault = "bytes left after the body";
    return out;
}

}  // namespace test_support
