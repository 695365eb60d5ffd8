// Turning the bytes of an HTTP answer into text the way browsers do (the WHATWG Encoding Standard): the
// charset label picks the encoding, a byte-order mark overrides it, malformed input becomes U+FFFD.
// UTF-8, UTF-16 and windows-1252 (which also serves "iso-8859-1" and "us-ascii") are decoded here; the other
// legacy encodings come from the platform layer through platform::LegacyDecoder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "native/platform/legacy_decoder.h"

namespace orv::services {

// The canonical lower-case encoding name for a label ("latin1" -> "windows-1252"); nothing when unknown.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value, unquoted; nothing when there is none.
std::optional<std::string> charset_of_content_type(std::string_view content_type);

// The whole text: BOM first, then the labelled encoding, UTF-8 when the label is missing or unknown (or
// the legacy decoder cannot do it). Never fails.
std::string decode_text(std::string_view bytes, std::string_view charset_label, const platform::LegacyDecoder* legacy);

}  // namespace orv::services
