// Standard base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding), the form in which bytes cross the page
// bridge and secrets are stored.
#pragma once

#include <string>
#include <string_view>

#include "native/base/result.h"

namespace orv::base {

enum class Base64Decoding {
  // Only the canonical text: padding required, no white space or other symbol inside, and the unused bits of
  // the last symbol zero, so every byte string has exactly one accepted text.
  Strict,
  // ASCII white space anywhere is ignored and the unused bits of the last symbol may be set.
  Lenient,
};

std::string base64_encode(std::string_view bytes);

// The error is a short description of the first fault ("Invalid symbol 32, offset 3.").
Result<std::string> base64_decode(std::string_view text, Base64Decoding mode);

}  // namespace orv::base
