// A strict JSON reader for tests of the tools' JSON output: a document either
// parses completely (RFC 8259, one value, nothing after it) or not at all.
#ifndef ROMWELD_TESTS_SUPPORT_JSON_VALUE_H
#define ROMWELD_TESTS_SUPPORT_JSON_VALUE_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's contents (UTF-8), or a number as written
    std::vector<json_value> items;
    std::map<std::string, json_value> members;

    // The member called name; fails the current test and returns a null
    // value when this is not an object holding it.
    const json_value& operator[](const std::string& name) const;
    // A number as an unsigned integer; fails the current test unless it is one.
    unsigned long long integer() const;
};

// The document's value, or nothing with why in error (and where).
std::optional<json_value> parse_json(const std::string& document, std::string* error = nullptr);

}  // namespace test_support

#endif
