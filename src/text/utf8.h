// UTF-8 as the tools read names: bytes, checked sequence by sequence.
#ifndef ROMWELD_TEXT_UTF8_H
#define ROMWELD_TEXT_UTF8_H

#include <cstdint>
#include <string>
#include <string_view>

namespace romweld {

// Length of the valid UTF-8 sequence starting at text[at] and its code
// point, or 0 when the byte does not start one (overlong forms, surrogates
// and values above U+10FFFF are invalid).
std::size_t utf8_sequence(std::string_view text, std::size_t at, std::uint32_t& code);

// Appends the UTF-8 form of a code point up to U+10FFFF.
void append_utf8(std::string& out, std::uint32_t code);

}  // namespace romweld

#endif  // ROMWELD_TEXT_UTF8_H
