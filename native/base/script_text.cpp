#include "native/base/script_text.h"

#include <cstdint>
#include <cstring>

namespace orv::base {
namespace {

// Whether JSON writes the text as it is between its quotes: printable ASCII without quote or backslash.
// Base64 terminal output and most names are such texts, and copying them is far cheaper than the general
// escaping of a UTF-8 text. Looked at eight bytes at a time: a terminal's chunk has thousands of them.
bool plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  // Whether any byte of `v` is below `n` (n <= 128); exact for the word as a whole.
  const auto any_below = [](std::uint64_t v, std::uint64_t n) { return (v - kOnes * n) & ~v & kHighs; };
  const auto any_equal = [&](std::uint64_t v, unsigned char c) { return any_below(v ^ (kOnes * c), 1); };
  std::uint64_t faults = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, text.data() + i, 8);
    faults |= (v & kHighs) | any_below(v, 0x20) | any_equal(v, '"') | any_equal(v, '\\');
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    faults |= static_cast<std::uint64_t>(c < 0x20 || c >= 0x80 || c == '"' || c == '\\');
  }
  return faults == 0;
}

// The general form: JSON's own escapes, then U+2028 and U+2029 (E2 80 A8 and E2 80 A9 in UTF-8, which only
// occur inside strings).
bool append_escaped(const nlohmann::json& value, std::string& out) {
  std::string text;
  try {
    text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return true;
}

bool append_text(std::string_view text, std::string& out) {
  if (!plain_ascii(text)) return append_escaped(nlohmann::json(text), out);
  out += '"';
  out += text;
  out += '"';
  return true;
}

// Writes what dump() writes (compact, members in the object's own order), with plain texts copied as they are.
bool append_value(const nlohmann::json& value, std::string& out) {
  if (value.is_string()) return append_text(value.get_ref<const std::string&>(), out);
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      if (!append_text(key, out)) return false;
      out += ':';
      if (!append_value(member, out)) return false;
    }
    out += '}';
    return true;
  }
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      if (!append_value(element, out)) return false;
    }
    out += ']';
    return true;
  }
  return append_escaped(value, out);
}

}  // namespace

std::optional<std::string> script_json(const nlohmann::json& value) {
  std::string out;
  if (!append_value(value, out)) return std::nullopt;
  return out;
}

}  // namespace orv::base
