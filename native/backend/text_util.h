// Small text helpers shared by the engine preparation steps.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::backend {

bool is_valid_utf8(std::string_view text);

// Without leading and trailing white space (space, tab, line ends, form feed, vertical tab).
std::string_view trim(std::string_view text);

// The first `count` characters (code points) of a UTF-8 text; all of it when shorter.
std::string_view first_chars(std::string_view text, std::size_t count);

// The whole file as UTF-8 text; nothing when it cannot be read or is not valid text.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// Invalid sequences become U+FFFD, as a lossy decoder does.
std::string lossy_utf8(std::string_view bytes);

}  // namespace orv::backend
