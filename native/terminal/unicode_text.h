// Small UTF-8 helpers for texts that arrive from the page or the environment.
#pragma once

#include <string_view>

namespace orv::terminal {

// The text without leading and trailing characters of the Unicode White_Space set (not only ASCII blanks).
// Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_unicode_whitespace(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace orv::terminal
