/*
 * Looks up a folder in the text of a user-directories file: each line is trimmed, matched against
 * the name, unquoted and, where it starts with $HOME, joined to the home folder the caller passes
 * in. The code works on text alone and touches neither the disk nor the environment.
 */
#include "native/platform/user_dirs.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The text between double quotes with the shell's backslash escapes undone; nothing when unquoted or unclosed.
std::optional<std::string> unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    // The closing quote has to be the last character, so "a"b is refused.
    if (c == '"') return i + 1 == value.size() ? std::optional(out) : std::nullopt;
    if (c == '\\' && i + 1 < value.size()) c = value[++i];
    out.push_back(c);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> xdg_user_dir(std::string_view text, std::string_view name,
                                     const std::optional<fs::path>& home) {
  std::optional<fs::path> found;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // Without the test for npos, end + 1 would wrap to 0 on a last line that has no line feed, and
    // the loop would never finish.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The character after the name must be "=", so a longer name with the same beginning does not
    // match.
    if (line.empty() || line.front() == '#' || !line.starts_with(name) || line.substr(name.size(), 1) != "=") continue;
    auto value = unquote(trim(line.substr(name.size() + 1)));
    if (!value) continue;
    // As the shell reads the file, a later assignment wins.
    if (*value == "$HOME" || value->starts_with("$HOME/")) {
      if (!home) continue;
      // Drops the five characters of $HOME and then the slashes, because joining an absolute path
      // would replace the home folder: "$HOME//x" becomes home / "x".
      std::string rest = value->substr(5);
      while (rest.starts_with('/')) rest.erase(0, 1);
      found = rest.empty() ? *home : *home / rest;
    } else if (value->starts_with('/')) {
      found = fs::path(*value);
    }
  }
  return found;
}

std::optional<fs::path> documents_folder(const std::optional<std::string>& user_dirs_text,
                                         const std::optional<fs::path>& home) {
  if (user_dirs_text) {
    if (auto documents = xdg_user_dir(*user_dirs_text, "XDG_DOCUMENTS_DIR", home)) return documents;
  }
  return home;
}

}  // namespace orv::platform
