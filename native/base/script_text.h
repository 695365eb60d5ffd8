// Values embedded in scripts that native code hands to a page.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orv::base {

// The value as JSON text fit to stand as an expression in a script: JSON escapes, and U+2028 and U+2029
// escaped as well so that older parsers do not take them for line ends. Nothing when a text in the value
// is not valid UTF-8.
std::optional<std::string> script_json(const nlohmann::json& value);

}  // namespace orv::base
