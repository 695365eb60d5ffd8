// Standard base64 (RFC 4648, with padding), the form in which bytes cross the page bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

std::string base64_encode(std::string_view bytes);
// Nothing when the text is not base64; ASCII white space is ignored.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace orv::platform
