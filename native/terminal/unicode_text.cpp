/*
 * Trims Unicode white space from both ends of a text and checks that a text is well-formed UTF-8.
 * Both rest on decode_at, which reads one code point forwards and refuses malformed bytes;
 * decode_before uses it to step backwards from the end. The trimmed text is a view into the
 * caller's bytes, so those must outlive it.
 */
#include "native/terminal/unicode_text.h"

#include <cstdint>
#include <optional>

namespace orv::terminal {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The code point that starts at `pos`, or nothing when the bytes there are not a well-formed UTF-8 sequence.
std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and pass
  // for ASCII below.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes. C0 AF decodes to 0x2F, which is below
  // 0x80, so this overlong form is refused at the end.
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  // Each further byte adds six bits: E2 80 83 goes from 0x2 to 0x80 to 0x2003.
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

// Start of the last code point that ends at `end` (exclusive), or nothing when no well-formed one does.
std::optional<std::pair<std::size_t, char32_t>> decode_before(std::string_view text, std::size_t end) {
  // A start inside a character fails to decode, so the loop steps back until it meets the lead
  // byte. The length must match exactly: for "A" followed by a stray 0x80, the start at "A"
  // decodes one byte, not two, and nothing is returned.
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const std::size_t start = end - length;
    if (auto d = decode_at(text, start); d && d->length == length) return std::pair{start, d->code_point};
  }
  return std::nullopt;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto d = decode_at(text, begin);
    if (!d || !is_white_space(d->code_point)) break;
    begin += d->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    auto d = decode_before(text, end);
    if (!d || d->first < begin || !is_white_space(d->second)) break;
    end = d->first;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = decode_at(text, pos);
    if (!d) return false;
    pos += d->length;
  }
  return true;
}

}  // namespace orv::terminal
