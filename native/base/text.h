// UTF-8 text: validity, the one lossy decoding every caller uses, cutting by characters, trimming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::base {

// U+FFFD, which every lossy decoding puts in place of what it cannot read.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the code point as UTF-8 (the caller passes a valid scalar value).
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view text);

// Well-formed sequences are kept; each maximal ill-formed subpart becomes one U+FFFD (the rule of the
// WHATWG Encoding Standard, which browsers and the page's own decoders follow).
std::string utf8_lossy(std::string_view bytes);

// The first `count` characters: a well-formed sequence is one character, each byte of an ill-formed one is
// one too. All of the text when it is shorter.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// The C locale's white space: space, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\r\f\v";

// Without leading and trailing bytes from `chars`.
std::string_view trim_chars(std::string_view text, std::string_view chars);

// Without leading and trailing characters of the Unicode White_Space set (not only ASCII blanks). Bytes that
// are not valid UTF-8 are never trimmed.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace orv::base
