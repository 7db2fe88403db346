#include "pattern/path_pattern.h"

#include <cstddef>
#include <vector>

namespace romweld {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// The end of the set that opens at pattern[open] (the position just past its
// ']'), or NONE when the component holds no closing ']'.
std::size_t set_end(std::string_view component, std::size_t open) {
    std::size_t at = open + 1;
    if (at < component.size() && (component[at] == '!' || component[at] == '^')) ++at;
    // A ']' first in the set is a member, not its end.
    if (at < component.size() && component[at] == ']') ++at;
    while (at < component.size() && component[at] != ']') ++at;
    return at < component.size() ? at + 1 : NONE;
}

// The members of a set, one at a time: a single byte is a range of one.
struct set_member {
    unsigned char low, high;
    std::size_t next;  // where the following member starts
};

// The position of the first member of the set that opens at component[open].
std::size_t first_member(std::string_view component, std::size_t open) {
    const std::size_t at = open + 1;
    return component[at] == '!' || component[at] == '^' ? at + 1 : at;
}

// The member at component[at], in a set whose ']' is at close. "a-z" is a
// range; a '-' first or last is a member of its own.
set_member member_at(std::string_view component, std::size_t at, std::size_t close) {
    const auto low = static_cast<unsigned char>(component[at]);
    if (at + 2 < close && component[at + 1] == '-') return {low, static_cast<unsigned char>(component[at + 2]), at + 3};
    return {low, low, at + 1};
}

// Whether byte is in the well-formed set component[open, end).
bool set_contains(std::string_view component, std::size_t open, std::size_t end, unsigned char byte) {
    const std::size_t start = first_member(component, open);
    bool found = false;
    for (std::size_t at = start; at < end - 1;) {
        const set_member member = member_at(component, at, end - 1);
        found = found || (member.low <= byte && byte <= member.high);
        at = member.next;
    }
    return found != (start != open + 1);
}

const char* component_error(std::string_view component) {
    if (component.empty()) return "empty component (a '/' at the start or the end, or two together)";
    for (std::size_t at = 0; at < component.size(); ++at) {
        if (component[at] != '[') continue;
        const std::size_t end = set_end(component, at);
        if (end == NONE) return "'[' without a closing ']'";
        for (std::size_t member = first_member(component, at); member < end - 1;) {
            const set_member range = member_at(component, member, end - 1);
            if (range.low > range.high) return "reversed range in '[...]'";
            member = range.next;
        }
        at = end - 1;
    }
    return nullptr;
}

// One component of the pattern against one of the path. Every token but '*'
// takes exactly one byte, so on a mismatch it is enough to let the latest '*'
// take one byte more: earlier ones never need to be revisited.
bool component_matches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star_p = NONE, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_n = n;
            continue;
        }
        if (p < pattern.size()) {
            const auto byte = static_cast<unsigned char>(name[n]);
            if (pattern[p] == '[') {
                const std::size_t end = set_end(pattern, p);
                if (set_contains(pattern, p, end, byte)) {
                    p = end;
                    ++n;
                    continue;
                }
            } else if (pattern[p] == '?' || static_cast<unsigned char>(pattern[p]) == byte) {
                ++p;
                ++n;
                continue;
            }
        }
        if (star_p == NONE) return false;
        p = star_p;
        n = ++star_n;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = text.find('/', start);
        parts.push_back(text.substr(start, slash == NONE ? NONE : slash - start));
        if (slash == NONE) return parts;
        start = slash + 1;
    }
}

// A whole component "**" that may take any number of path components.
bool is_any_depth(std::string_view component) { return component == "**"; }

}  // namespace

const char* pattern_error(std::string_view pattern) {
    if (pattern.empty()) return "empty pattern";
    for (const std::string_view component : split(pattern))
        if (const char* error = component_error(component)) return error;
    return nullptr;
}

// The components are matched the way component_matches matches bytes: "**"
// is the star, every other component takes exactly one path component. A
// trailing "/**" must take at least one, so it stands for "*" then "**".
bool path_matches(std::string_view pattern, std::string_view path) {
    if (pattern_error(pattern) != nullptr) return false;
    std::vector<std::string_view> tokens = split(pattern);
    if (tokens.size() > 1 && is_any_depth(tokens.back())) tokens.insert(tokens.end() - 1, "*");
    const std::vector<std::string_view> names = split(path);

    std::size_t t = 0, n = 0;
    std::size_t star_t = NONE, star_n = 0;
    while (n < names.size()) {
        if (t < tokens.size() && is_any_depth(tokens[t])) {
            star_t = ++t;
            star_n = n;
            continue;
        }
        if (t < tokens.size() && component_matches(tokens[t], names[n])) {
            ++t;
            ++n;
            continue;
        }
        if (star_t == NONE) return false;
        t = star_t;
        n = ++star_n;
    }
    while (t < tokens.size() && is_any_depth(tokens[t])) ++t;
    return t == tokens.size();
}

}  // namespace romweld
