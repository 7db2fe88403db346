/*
 * Checks entry names for the places they go: whether one can sit below a directory, how to write
 * it inside a JSON string, a case-folded form for spotting names that collide on a
 * case-insensitive host, and why Windows would refuse it. The two helpers in the anonymous
 * namespace serve fold_case and windows_name_problem only. Each public function works on raw
 * bytes, decoding UTF-8 through utf8_sequence where code points matter.
 */
#include "inspect/names.h"

#include <cstdint>
#include <cstdio>

#include "text/utf8.h"

namespace romweld {

namespace {

// Maps one upper-case code point to its lower-case partner, and any other code point to itself. In
// Latin Extended-A the pairs sit side by side, so the upper-case member is even in some runs and
// odd in others; for example 0x100 becomes 0x101 and 0x139 becomes 0x13A.
std::uint32_t fold_code(std::uint32_t code) {
    if (code >= 'A' && code <= 'Z') return code + 32;
    if (code >= 0xC0 && code <= 0xDE && code != 0xD7) return code + 32;    // Latin-1
    if (code >= 0x100 && code <= 0x137 && code % 2 == 0) return code + 1;  // Latin Extended-A
    if (code >= 0x139 && code <= 0x148 && code % 2 == 1) return code + 1;
    if (code >= 0x14A && code <= 0x177 && code % 2 == 0) return code + 1;
    // The one letter whose lower-case partner lies outside its block: 0x178 folds down to 0xFF.
    if (code == 0x178) return 0xFF;
    if (code >= 0x179 && code <= 0x17E && code % 2 == 1) return code + 1;
    if (code >= 0x391 && code <= 0x3AB && code != 0x3A2) return code + 32;  // Greek
    if (code >= 0x410 && code <= 0x42F) return code + 32;                   // Cyrillic
    // These sixteen fold to a separate lower block, so 0x401 becomes 0x451.
    if (code >= 0x400 && code <= 0x40F) return code + 80;
    return code;
}

// Example: "COM1 .log" gives the stem "COM1 ", trimmed to "COM1", which is four bytes ending in a
// digit, so the result is true.
bool is_reserved_device_name(std::string_view name) {
    // The device is what comes before the first dot, with trailing spaces
    // ignored: "con.txt" and "COM1 .log" name devices too.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    // Only ASCII letters are raised; every other byte, UTF-8 included, is copied as it stands.
    std::string upper;
    for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    // "COM10" has five bytes and fails this test, so only a single trailing digit is caught here.
    if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '0' &&
        upper[3] <= '9')
        return true;
    // COM and LPT with a superscript digit 1, 2 or 3 (UTF-8 C2 B9, C2 B2, C2 B3).
    if (upper.size() == 5 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
        upper[3] == '\xC2' && (upper[4] == '\xB9' || upper[4] == '\xB2' || upper[4] == '\xB3'))
        return true;
    // An empty name also ends here, because an empty stem matches no device.
    return false;
}

}  // namespace

// Any other byte is allowed, including bytes that are not valid UTF-8.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string escape_for_json(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code;
        std::size_t length = utf8_sequence(text, at, code);
        // A zero length marks a byte that starts no valid sequence. Stepping past exactly one byte
        // replaces each such byte with its own U+FFFD.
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
            // A valid sequence is copied from the input as its original bytes; the code point is
            // not re-encoded.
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
        // An undecodable byte is kept unchanged, so two names that differ only in such bytes still
        // fold apart.
        if (length == 0) {
            out += name[at++];
            continue;
        }
        append_utf8(out, fold_code(code));
        at += length;
    }
    return out;
}

// The checks run in order and the first hit wins. A reserved device name is reported before any
// bad character, ':' and '\\' get their own messages ahead of the general set, and a trailing dot
// or space is reported last. An empty name passes every check and gets nullptr.
const char* windows_name_problem(std::string_view name) {
    if (is_reserved_device_name(name)) return "is a reserved device name on Windows";
    for (char c : name) {
        if (c == ':') return "holds ':', which Windows takes for an alternate data stream";
        if (c == '\\') return "holds '\\', a path separator on Windows";
        // The cast keeps bytes of 0x80 and above out of the control test, so UTF-8 names pass it.
        // A NUL byte falls under the control test.
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return "holds a character Windows does not allow in names";
    }
    // "." and ".." end with a dot, so they are reported here.
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "ends with a dot or a space, which Windows drops";
    return nullptr;
}

}  // namespace romweld
