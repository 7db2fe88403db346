/*
 * Reads, prints and applies -z rules against one table of method names, checked in rule order. The
 * table's order sets how method_names lists the names and which name rule_text prints for a
 * method. rule_tally records, per rule, whether it decided some file, only matched files an
 * earlier rule had decided, or matched nothing.
 */
#include "compress/compression_rule.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pattern/path_pattern.h"

namespace romweld {

namespace {

constexpr std::array<std::pair<std::string_view, compression_method>, 6> METHOD_NAMES = {{
    {"lz77", compression_method::lz77},
    {"rle", compression_method::rle},
    {"huff4", compression_method::huffman4},
    {"huff8", compression_method::huffman8},
    {"auto", compression_method::automatic},
    {"none", compression_method::none},
}};

}  // namespace

std::string method_names() {
    std::string names;
    for (std::size_t i = 0; i < METHOD_NAMES.size(); ++i)
        names += (i == 0 ? "" : i + 1 == METHOD_NAMES.size() ? " or " : ", ") + std::string(METHOD_NAMES[i].first);
    return names;
}

std::string rule_text(const compression_rule& rule) {
    // No end check is needed: every compression_method value has an entry in the table.
    const auto* known = METHOD_NAMES.begin();
    while (known->second != rule.method) ++known;
    return std::string(known->first) + ":" + rule.pattern;
}

std::string parse_compression_rule(std::string_view text, compression_rule& rule) {
    // Everything after the first ':' is the pattern.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return "no ':' between the method and the pattern";
    std::string_view method = text.substr(0, colon);
    std::string_view pattern = text.substr(colon + 1);
    const auto* known = METHOD_NAMES.begin();
    while (known != METHOD_NAMES.end() && known->first != method) ++known;
    if (known == METHOD_NAMES.end()) return "unknown method '" + std::string(method) + "' (" + method_names() + ")";
    if (const char* error = pattern_error(pattern)) return error;
    // rule is filled only after both checks pass, so a malformed rule leaves it unchanged.
    rule.method = known->second;
    rule.pattern = pattern;
    return "";
}

compression_method method_for_path(const std::vector<compression_rule>& rules, std::string_view path) {
    for (const compression_rule& rule : rules)
        if (path_matches(rule.pattern, path)) return rule.method;
    return compression_method::none;
}

void rule_tally::count_file(const std::vector<compression_rule>& rules, std::string_view path) {
    bool decided = false;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!path_matches(rules[i].pattern, path)) continue;
        rule_use use = decided ? rule_use::shadowed : rule_use::used;
        // max relies on unmatched < shadowed < used: once a rule decides any file, later shadowing
        // cannot lower it.
        uses_[i] = std::max(uses_[i], use);
        decided = true;
    }
}

}  // namespace romweld
