// The packer's -z rules: which files are compressed, and how. A rule is
// METHOD:PATTERN; the first rule whose pattern matches a file's path below
// the root decides, and a file no rule matches is stored as it is.
#ifndef ROMWELD_COMPRESS_COMPRESSION_RULE_H
#define ROMWELD_COMPRESS_COMPRESSION_RULE_H

#include <string>
#include <string_view>
#include <vector>

#include "compress/compression.h"

namespace romweld {

struct compression_rule {
    compression_method method = compression_method::none;
    std::string pattern;
};

// Reads one rule: a method (lz77, rle, huff4, huff8, auto or none), ':' and a pattern of
// the shared glob syntax. Returns why the rule is malformed (a short phrase
// with no final period), or an empty string when rule has been filled.
std::string parse_compression_rule(std::string_view text, compression_rule& rule);

// The method of the first rule whose pattern matches path (components
// joined with '/', no leading '/'); none when no rule does.
compression_method method_for_path(const std::vector<compression_rule>& rules, std::string_view path);

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_COMPRESSION_RULE_H
