// Standard base64 (A-Z, a-z, 0-9, "+", "/", "=" padding) for terminal bytes on the bridge.
#pragma once

#include <string>
#include <string_view>

#include "native/platform/result.h"

namespace orv::terminal {

std::string base64_encode(std::string_view bytes);

// Strict decoding: padding required and canonical, no white space or other symbol inside, and the unused
// bits of the last symbol must be zero, so every byte string has exactly one accepted text. The error is a
// short description of the first fault.
Result<std::string> base64_decode_strict(std::string_view text);

}  // namespace orv::terminal
