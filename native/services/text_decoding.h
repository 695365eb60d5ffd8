// Turning the bytes of an HTTP answer into text the way browsers do (the WHATWG Encoding Standard): the
// charset label picks the encoding, a byte-order mark overrides it, malformed input becomes U+FFFD.
// UTF-8, UTF-16, x-user-defined and replacement are decoded here, the encodings with index tables (windows-1252,
// which also serves "iso-8859-1" and "us-ascii", among them) by decode_legacy.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv::services {

// The canonical lower-case encoding name for a label ("latin1" -> "windows-1252"); nothing when unknown.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value, unquoted; nothing when there is none.
std::optional<std::string> charset_of_content_type(std::string_view content_type);

// The whole text: BOM first, then the labelled encoding, UTF-8 when the label is missing or unknown. Never
// fails.
std::string decode_text(std::string_view bytes, std::string_view charset_label);

// The bytes in a canonical encoding as encoding_for_label names it, with no byte-order mark sniffed; an
// encoding that is not one of those reads as UTF-8.
std::string decode_as(std::string_view encoding, std::string_view bytes);

}  // namespace orv::services
