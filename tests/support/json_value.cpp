/*
 * Implements parse_json with a recursive-descent parser that walks the text once with a single
 * cursor and keeps only the first failure reason. It also implements the two json_value accessors,
 * which report misuse as test failures instead of throwing. parse_value dispatches on the first
 * character: objects and arrays recurse with a depth counter, strings decode escapes into UTF-8,
 * and numbers keep their text along with a strtod value. Every step returns false on error and its
 * callers return at once, so the cursor is left where the failure was found and that position is
 * reported.
 */
#include "support/json_value.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support {

namespace {

// Keeps a reference to the text, so the string must outlive the parser; parse_json's
// one-expression use meets this.
class json_parser {
public:
    explicit json_parser(const std::string& text) : text_(text) {}

    // Accepts exactly one value with optional surrounding whitespace; in "[1] [2]" the array ends
    // at byte 3, whitespace is skipped, and the call fails with "text after the value at byte 4".
    std::optional<json_value> document(std::string* error) {
        json_value value;
        bool ok = parse_value(value, 0);
        skip_space();
        if (ok && at_ != text_.size()) ok = fail("text after the value");
        if (ok) return value;
        if (error != nullptr) *error = why_ + " at byte " + std::to_string(at_);
        return std::nullopt;
    }

private:
    // Bounds recursion so that deeply nested input fails with a message instead of exhausting the
    // stack; the top value is at depth 0.
    static constexpr int MAX_DEPTH = 64;

    bool fail(const std::string& why) {
        // Only the first reason is kept; the false returns on the way back up would otherwise
        // replace the exact cause.
        if (why_.empty()) why_ = why;
        return false;
    }

    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool literal(const char* word) {
        std::string_view w(word);
        // compare against the remaining text, which is shorter at the end, so "tru" fails here as
        // an unknown word.
        if (text_.compare(at_, w.size(), w) != 0) return fail("unknown word");
        at_ += w.size();
        return true;
    }

    bool parse_value(json_value& value, int depth) {
        if (depth > MAX_DEPTH) return fail("nested too deeply");
        skip_space();
        if (at_ == text_.size()) return fail("value expected");
        switch (text_[at_]) {
            case '{': return parse_object(value, depth);
            case '[': return parse_array(value, depth);
            case '"': value.type = json_value::kind::string; return parse_string(value.text);
            case 't':
                value.type = json_value::kind::boolean;
                value.boolean = true;
                return literal("true");
            // false relies on boolean's default, since the value is freshly constructed.
            case 'f': value.type = json_value::kind::boolean; return literal("false");
            case 'n': value.type = json_value::kind::null; return literal("null");
            // Anything else, "nan" included, goes to parse_number, which fails with "value
            // expected" unless a digit or minus sign starts a number.
            default: return parse_number(value);
        }
    }

    bool parse_object(json_value& value, int depth) {
        value.type = json_value::kind::object;
        ++at_;
        skip_space();
        // The empty object is handled here because the loop below insists on a member; that is why
        // "{\"a\": 1,}" fails: after the comma it needs a quote.
        if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
        for (;;) {
            skip_space();
            std::string name;
            if (at_ == text_.size() || text_[at_] != '"') return fail("member name expected");
            if (!parse_string(name)) return false;
            skip_space();
            if (at_ == text_.size() || text_[at_++] != ':') return fail("':' expected");
            json_value member;
            if (!parse_value(member, depth + 1)) return false;
            // Duplicate names are rejected instead of letting one value silently win.
            if (!value.members.emplace(name, std::move(member)).second) return fail("member \"" + name + "\" twice");
            skip_space();
            if (at_ == text_.size()) return fail("unterminated object");
            char c = text_[at_++];
            if (c == '}') return true;
            if (c != ',') return fail("',' or '}' expected");
        }
    }

    bool parse_array(json_value& value, int depth) {
        value.type = json_value::kind::array;
        ++at_;
        skip_space();
        // "[1,]" fails because after the comma parse_value meets ']', which falls through to
        // parse_number.
        if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
        for (;;) {
            json_value item;
            if (!parse_value(item, depth + 1)) return false;
            value.items.push_back(std::move(item));
            skip_space();
            if (at_ == text_.size()) return fail("unterminated array");
            char c = text_[at_++];
            if (c == ']') return true;
            if (c != ',') return fail("',' or ']' expected");
        }
    }

    // Writes a code point as 1 to 4 UTF-8 bytes; for 0xE9 this gives 0xC0|3 = C3 and then
    // 0x80|0x29 = A9.
    static void put_utf8(std::string& out, unsigned code) {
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

    bool hex4(unsigned& code) {
        // at_ never exceeds the text size, so this subtraction cannot wrap.
        if (text_.size() - at_ < 4) return fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    bool parse_escape(std::string& out) {
        if (at_ == text_.size()) return fail("unterminated escape");
        char c = text_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/': out += c; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return fail("unknown escape");
        }
        unsigned code;
        if (!hex4(code)) return false;
        // A low surrogate is only valid directly after a high one, which the branch below
        // consumes.
        if (code >= 0xDC00 && code < 0xE000) return fail("lone low surrogate");
        if (code >= 0xD800 && code < 0xDC00) {
            unsigned low;
            if (text_.compare(at_, 2, "\\u") != 0) return fail("lone high surrogate");
            at_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return fail("lone high surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(out, code);
        return true;
    }

    bool parse_string(std::string& out) {
        ++at_;
        for (;;) {
            if (at_ == text_.size()) return fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            // Raw bytes below 0x20 must be escaped; bytes from 0x80 up are copied as they are,
            // without UTF-8 checks.
            if (c < 0x20) return fail("control character in a string");
            if (c == '\\') {
                if (!parse_escape(out)) return false;
            } else {
                out += static_cast<char>(c);
            }
        }
    }

    bool digits() {
        std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }

    bool parse_number(json_value& value) {
        std::size_t start = at_;
        // A lone 0 cannot be followed by more digits, so "[01]" reads 0 and then fails at '1' with
        // "',' or ']' expected"; a leading '+' or '.' fails as "value expected".
        if (text_[at_] == '-') ++at_;
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return fail("value expected");
        }
        // The comma operator steps past '.' before digits are required, so "1." fails.
        if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return fail("digits expected after '.'");
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return fail("digits expected in the exponent");
        }
        value.type = json_value::kind::number;
        // Keeping the text lets integer() check the written form exactly, without rounding through
        // double.
        value.text = text_.substr(start, at_ - start);
        value.number = std::strtod(value.text.c_str(), nullptr);
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::string why_;
};

}  // namespace

const json_value& json_value::operator[](const std::string& name) const {
    // Misses return this shared null value so lookups can be chained; ADD_FAILURE marks the test
    // failed but lets it run on.
    static const json_value missing;
    auto found = members.find(name);
    if (type != kind::object || found == members.end()) {
        ADD_FAILURE() << "JSON: no member \"" << name << "\"";
        return missing;
    }
    return found->second;
}

unsigned long long json_value::integer() const {
    // Only plain digit strings qualify, so "-1", "2.5" and "1e3" each fail and yield 0.
    if (type != kind::number || text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        ADD_FAILURE() << "JSON: not an unsigned integer: " << text;
        return 0;
    }
    return std::strtoull(text.c_str(), nullptr, 10);
}

std::optional<json_value> parse_json(const std::string& document, std::string* error) {
    return json_parser(document).document(error);
}

}  // namespace test_support
