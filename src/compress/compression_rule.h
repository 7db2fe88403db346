// The packer's -z rules: which files are compressed, and how. A rule is
// METHOD:PATTERN; the first rule whose pattern matches a file's path below
// the root decides, and a file no rule matches is stored as it is.
#ifndef ROMWELD_COMPRESS_COMPRESSION_RULE_H
#define ROMWELD_COMPRESS_COMPRESSION_RULE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compress/compression.h"

namespace romweld {

struct compression_rule {
    compression_method method = compression_method::none;
    std::string pattern;
};

// The methods a rule may name, as messages list them: "lz77, rle, huff4,
// huff8, auto or none".
std::string method_names();

// The rule as it is written, METHOD:PATTERN.
std::string rule_text(const compression_rule& rule);

// Reads one rule: a method (lz77, rle, huff4, huff8, auto or none), ':'
// and a pattern of the shared glob syntax. Returns why the rule is malformed (a short phrase
// with no final period), or an empty string when rule has been filled.
std::string parse_compression_rule(std::string_view text, compression_rule& rule);

// The method of the first rule whose pattern matches path (components
// joined with '/', no leading '/'); none when no rule does.
compression_method method_for_path(const std::vector<compression_rule>& rules, std::string_view path);

// What every rule did over the files of a walk, for the rules that had no
// effect: the rule that decides a file is used; a later one that matches the
// file too is shadowed, unless it decides another file.
enum class rule_use : std::uint8_t { unmatched, shadowed, used };

class rule_tally {
public:
    explicit rule_tally(std::size_t rules = 0) : uses_(rules, rule_use::unmatched) {}
    void count_file(const std::vector<compression_rule>& rules, std::string_view path);
    rule_use use(std::size_t rule) const { return uses_[rule]; }

private:
    std::vector<rule_use> uses_;
};

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_COMPRESSION_RULE_H
