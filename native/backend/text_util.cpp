/*
 * One decoder of a single UTF-8 sequence drives validation, counting and repair: callers step
 * through the text by the length it returns and differ in what they do on 0. Reading a file ends
 * in the same validation, while trimming works on bytes alone.
 */
#include "native/backend/text_util.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace orv::backend {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s) {
  // Reads the first byte unchecked, so `s` must not be empty.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t min = 0;
  char32_t cp = 0;
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` refuses overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 decodes to 0xD800, a
  // surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t len = utf8_sequence_length(text);
    if (len == 0) return false;
    text.remove_prefix(len);
  }
  return true;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    const std::size_t len = utf8_sequence_length(text.substr(pos));
    // An invalid byte counts as one character, so the loop advances on damaged text too.
    pos += len == 0 ? 1 : len;
  }
  return text.substr(0, pos);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file sets the fail bit of `buffer`, not of `in`, and so comes back as empty text.
  if (in.bad()) return std::nullopt;
  std::string text = std::move(buffer).str();
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t len = utf8_sequence_length(bytes);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Dropping a single byte keeps what follows a broken sequence: E2 82 41 becomes two U+FFFD
      // and "A".
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, len));
      bytes.remove_prefix(len);
    }
  }
  return out;
}

}  // namespace orv::backend
