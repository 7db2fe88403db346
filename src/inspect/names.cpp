#include "inspect/names.h"

#include <cstdint>
#include <cstdio>

#include "host/host.h"

namespace romweld {

namespace {

// Length of the valid UTF-8 sequence starting at text[at] and its code
// point, or 0 when the byte does not start one (overlong forms, surrogates
// and values above U+10FFFF are invalid).
std::size_t utf8_sequence(std::string_view text, std::size_t at, std::uint32_t& code) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t first = byte(at);
    std::size_t length;
    std::uint32_t minimum;
    if (first < 0x80) {
        code = first;
        return 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        length = 2, minimum = 0x80, code = first & 0x1Fu;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, minimum = 0x800, code = first & 0x0Fu;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, minimum = 0x10000, code = first & 0x07u;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void append_octal(std::string& out, std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\%03o", byte);
    out += text;
}

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::uint32_t fold_code(std::uint32_t code) {
    if (code >= 'A' && code <= 'Z') return code + 32;
    if (code >= 0xC0 && code <= 0xDE && code != 0xD7) return code + 32;        // Latin-1
    if (code >= 0x100 && code <= 0x137 && code % 2 == 0) return code + 1;      // Latin Extended-A
    if (code >= 0x139 && code <= 0x148 && code % 2 == 1) return code + 1;
    if (code >= 0x14A && code <= 0x177 && code % 2 == 0) return code + 1;
    if (code == 0x178) return 0xFF;
    if (code >= 0x179 && code <= 0x17E && code % 2 == 1) return code + 1;
    if (code >= 0x391 && code <= 0x3AB && code != 0x3A2) return code + 32;     // Greek
    if (code >= 0x410 && code <= 0x42F) return code + 32;                      // Cyrillic
    if (code >= 0x400 && code <= 0x40F) return code + 80;
    return code;
}

bool is_reserved_device_name(std::string_view name) {
    // The device is what comes before the first dot, with trailing spaces
    // ignored: "con.txt" and "COM1 .log" name devices too.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper;
    for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
        upper[3] >= '0' && upper[3] <= '9')
        return true;
    // COM and LPT with a superscript digit 1, 2 or 3 (UTF-8 C2 B9, C2 B2, C2 B3).
    if (upper.size() == 5 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
        upper[3] == '\xC2' && (upper[4] == '\xB9' || upper[4] == '\xB2' || upper[4] == '\xB3'))
        return true;
    return false;
}

}  // namespace

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string escape_for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code;
        std::size_t length = utf8_sequence(text, at, code);
        auto byte = static_cast<std::uint8_t>(text[at]);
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

std::string escape_host_path(std::string_view path) {
    // '/' is never escaped; a backslash is, unless it is the host's separator.
    if (host::SEPARATOR == '/') return escape_for_terminal(path);
    std::string out;
    for (std::size_t start = 0;;) {
        std::size_t separator = path.find(host::SEPARATOR, start);
        out += escape_for_terminal(path.substr(start, separator - start));
        if (separator == std::string_view::npos) return out;
        out += host::SEPARATOR;
        start = separator + 1;
    }
}

std::string escape_for_json(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code;
        std::size_t length = utf8_sequence(text, at, code);
        if (length == 0) {
            append_utf8(out, 0xFFFD);
            ++at;
            continue;
        }
        at += length;
        if (code == '"') {
            out += "\\\"";
        } else if (code == '\\') {
            out += "\\\\";
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out += escape;
        } else {
            out.append(text.substr(at - length, length));
        }
    }
    return out;
}

std::string fold_case(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        std::uint32_t code;
        std::size_t length = utf8_sequence(name, at, code);
        if (length == 0) {
            out += name[at++];
            continue;
        }
        append_utf8(out, fold_code(code));
        at += length;
    }
    return out;
}

const char* windows_name_problem(std::string_view name) {
    if (is_reserved_device_name(name)) return "is a reserved device name on Windows";
    for (char c : name) {
        if (c == ':') return "holds ':', which Windows takes for an alternate data stream";
        if (c == '\\') return "holds '\\', a path separator on Windows";
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return "holds a character Windows does not allow in names";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "ends with a dot or a space, which Windows drops";
    return nullptr;
}

}  // namespace romweld
