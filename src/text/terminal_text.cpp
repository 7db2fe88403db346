/*
 * Escapes text for a terminal by walking it one UTF-8 sequence at a time with utf8_sequence. Valid
 * non-C1 multi-byte sequences are copied whole, backslash and the named controls get letter
 * escapes, and other controls, DEL, C1 bytes and invalid bytes get octal escapes. escape_host_path
 * escapes each backslash-separated part on its own, so the separators stay unescaped.
 */
#include "text/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "host/host.h"
#include "text/utf8.h"

namespace romweld {

namespace {

void append_octal(std::string& out, std::uint8_t byte) {
    char text[8];
    // A byte fits in three octal digits, so the escape is four characters plus the terminator;
    // 0x1B gives \033.
    std::snprintf(text, sizeof text, "\\%03o", byte);
    out += text;
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code;
        std::size_t length = utf8_sequence(text, at, code);
        auto byte = static_cast<std::uint8_t>(text[at]);
        // A C1 control such as U+0085 arrives as C2 85 and is written as \302\205, one escape per
        // byte.
        if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
            // An invalid byte alone, or a C1 control as its two bytes.
            std::size_t count = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < count; ++i) append_octal(out, static_cast<std::uint8_t>(text[at + i]));
            at += count;
            continue;
        }
        at += length;
        if (length > 1) {
            out.append(text.substr(at - length, length));
            continue;
        }
        switch (byte) {
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7F)
                    append_octal(out, byte);
                else
                    out += static_cast<char>(byte);
        }
    }
    return out;
}

bool may_need_escape(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') return true;
    }
    return false;
}

std::string escape_host_path(std::string_view path) {
    if (!host::is_separator('\\')) return escape_for_terminal(path);
    std::string out;
    for (std::size_t start = 0;;) {
        std::size_t separator = path.find('\\', start);
        // At the last part find gives npos and substr takes the rest, so a\b becomes "a", a bare
        // backslash, then "b", each part escaped alone.
        out += escape_for_terminal(path.substr(start, separator - start));
        if (separator == std::string_view::npos) return out;
        out += '\\';
        start = separator + 1;
    }
}

}  // namespace romweld
