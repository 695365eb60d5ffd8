/*
 * Reads a file whole as raw bytes and passes it on only if they are valid UTF-8.
 */
#include "native/engine/text_file.h"

#include <fstream>
#include <sstream>

#include "native/base/text.h"

namespace orv::engine {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  // An empty file sets failbit on buffer, not on in, so it yields an empty text and not nullopt.
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = std::move(buffer).str();
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace orv::engine
