// Reading the small text files that the engine preparation steps compare (markers, manifests).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orv::engine {

// The whole file as UTF-8 text; nothing when it cannot be read or is not valid text.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace orv::engine
