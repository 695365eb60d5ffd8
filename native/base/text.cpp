/*
 * Decodes and encodes UTF-8 by hand and builds validation, lossy conversion, cutting and trimming
 * on top of that. The strict decoder decode_at yields one well-formed sequence or nothing, and the
 * validity check, the prefix cut and the white-space trim advance by the lengths it reports.
 * utf8_lossy scans byte ranges itself, because it must know how far a broken sequence was still
 * acceptable. The cutting and trimming functions return views into the caller's text, which must
 * outlive them.
 */
#include "native/base/text.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace orv::base {
namespace {

// length is the number of bytes the sequence takes, 1 to 4, so callers can add it to their
// position.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The code point that starts at `pos`, or nothing when the bytes there are not a well-formed UTF-8 sequence.
std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
  // char may be signed; without the cast a byte such as 0xE2 would be negative and the range tests
  // below would misjudge it.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // The caller ensures pos < text.size(); only the bytes after the lead are checked against the
  // end.
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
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
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  // Refuses overlong forms, values past the Unicode range and surrogates: ED A0 80 decodes to
  // 0xD800 and fails here.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

// Start of the last code point that ends at `end` (exclusive), or nothing when no well-formed one does.
std::optional<std::pair<std::size_t, char32_t>> decode_before(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const std::size_t start = end - length;
    // The length must reach exactly to end: for 'a' followed by a stray 0x80, the two-byte try
    // decodes only 'a' with length 1 and is rejected.
    if (auto d = decode_at(text, start); d && d->length == length) return std::pair{start, d->code_point};
  }
  return std::nullopt;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Picks the shortest form and fills six bits per continuation byte: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = decode_at(text, pos);
    if (!d) return false;
    pos += d->length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char b = at(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t needed = 0;
    // The range for the next continuation byte. Some leads narrow it for their first one, which
    // excludes overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      append_utf8(out, kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t seen = 0;
    while (seen < needed && j < n) {
      unsigned char c = at(j);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++j;
    }
    if (seen == needed)
      out.append(bytes.substr(i, needed + 1));
    else
      append_utf8(
          out, kReplacementCharacter);  // the maximal subpart becomes one replacement; the breaking byte is read again
    // j is past the lead at least, so the loop advances. E2 82 41 gives one U+FFFD, then 41 is
    // read as 'A'.
    i = j;
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    auto d = decode_at(text, pos);
    pos += d ? d->length : 1;
  }
  return text.substr(0, pos);
}

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  // Cannot fail, since the first search found a byte to keep.
  const auto last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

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

}  // namespace orv::base
