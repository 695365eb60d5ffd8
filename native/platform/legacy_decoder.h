// What a desktop port supplies for the legacy text encodings that the program does not decode itself.
#pragma once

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

}  // namespace orv::platform
