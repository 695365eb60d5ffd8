// Turning the bytes of an HTTP answer into text the way browsers do (the WHATWG Encoding Standard): the
// charset label picks the encoding, a byte-order mark overrides it, malformed input becomes U+FFFD.
// UTF-8, UTF-16 and windows-1252 (which also serves "iso-8859-1" and "us-ascii") are decoded here; the other
// legacy encodings come from the platform layer through LegacyDecoder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

class LegacyDecoder {
 public:
  virtual ~LegacyDecoder() = default;
  // The bytes in the named encoding (a canonical lower-case name such as "iso-8859-2" or "shift_jis") as
  // UTF-8 with U+FFFD for malformed input; nothing when the encoding is not available.
  virtual std::optional<std::string> decode(std::string_view encoding, std::string_view bytes) const = 0;
};

// The canonical lower-case encoding name for a label ("latin1" -> "windows-1252"); nothing when unknown.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value, unquoted; nothing when there is none.
std::optional<std::string> charset_of_content_type(std::string_view content_type);

// The whole text: BOM first, then the labelled encoding, UTF-8 when the label is missing or unknown (or
// the legacy decoder cannot do it). Never fails.
std::string decode_text(std::string_view bytes, std::string_view charset_label, const LegacyDecoder* legacy);

// UTF-8 with every malformed sequence replaced by U+FFFD (maximal subparts, as the standard says).
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode scalar values of a valid UTF-8 text (all of it when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace orv::platform
