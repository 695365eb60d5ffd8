// Label and address patterns where "*" matches any run of characters (also none) and every other character
// matches itself.
#pragma once

#include <string_view>

namespace orv::base {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace orv::base
