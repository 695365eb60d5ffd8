/*
 * Builds the text of a desktop entry and edits the text of a mimeapps.list, without touching any
 * file. An edit splits the text into lines, lets set_key change a key within its group through a
 * callback that sees the old value, and joins the lines again, so comments and unrelated keys pass
 * through. Values bound for the entry go through key_file_escape, and the executable is first
 * quoted for the Exec line.
 */
#include "native/platform/linux/desktop_entry.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace orv::platform::linux_os {
namespace {

// Characters that force quotes around an Exec argument. "%" is not among them: it is doubled with
// or without quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Escapes a string value of the entry file.
std::string key_file_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // One pass over the input, so the backslashes added here are not escaped again.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Also drops a trailing carriage return, so that headers, keys and values of a file with CRLF line
// ends still compare equal.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A final newline does not yield an extra empty line: "a\n" and "a" both give one line, while
// "a\n\n" gives "a" and "".
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool is_group_header(std::string_view line) {
  const auto t = trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The key of a "key=value" line, trimmed; nothing for other lines.
std::optional<std::string_view> key_of(std::string_view line) {
  // Comments and headers are ruled out first, since either may contain a "=".
  const auto t = trim(line);
  if (t.empty() || t.front() == '#' || t.front() == '[') return std::nullopt;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim(line.substr(0, eq));
}

// Needs a line that has a "=", as key_of has already found. Only the first "=" separates, so the
// value may hold more of them.
std::string_view value_of(std::string_view line) { return trim(line.substr(line.find('=') + 1)); }

std::vector<std::string> split_list(std::string_view value) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The bound includes the size so that an item after the last ";" is read: "a;b" gives "a" and
  // "b". For "a;" the last round sees an empty item, which is dropped.
  while (start <= value.size()) {
    const auto end = std::min(value.find(';', start), value.size());
    const auto item = trim(value.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

// Every item gets its ";", the last one too, and no items give an empty text.
std::string join_list(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += item + ";";
  return out;
}

// The range [begin, end) of the lines of a group, the header excluded; nothing when there is no such group.
std::optional<std::pair<std::size_t, std::size_t>> find_group(const std::vector<std::string>& lines,
                                                              std::string_view name) {
  // Takes the first group of that name. A header with nothing below it gives an empty range, begin
  // equal to end, which is still a place to insert at.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_group_header(lines[i]) || trim(lines[i]) != "[" + std::string(name) + "]") continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !is_group_header(lines[end])) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

// Sets the key of a group to the value given by `update` (from the old value, or nothing): changes the
// first line with that key, drops later ones, adds the line at the group's end (before its trailing blank
// lines) when it is missing, and adds the group when that is missing. `update` answering nothing removes
// the key.
template <class Update>
void set_key(std::vector<std::string>& lines, std::string_view group, std::string_view key, Update update) {
  auto range = find_group(lines, group);
  if (!range) {
    auto value = update(std::optional<std::string>{});
    if (!value) return;
    // A blank line sets the new group apart, unless the text is empty or already ends with one.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(group) + "]");
    lines.push_back(std::string(key) + "=" + *value);
    return;
  }
  auto [begin, end] = *range;
  std::optional<std::size_t> found;
  for (std::size_t i = begin; i < end; ++i) {
    if (key_of(lines[i]) != key) continue;
    if (!found) {
      found = i;
    } else {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      // The next line has moved into this index, so step back to look at it too. `i` is past
      // `found` here and cannot drop below zero, and `found` stays valid because only later lines
      // are erased.
      --i;
      --end;
    }
  }
  if (found) {
    auto value = update(std::optional<std::string>{std::string(value_of(lines[*found]))});
    if (value)
      lines[*found] = std::string(key) + "=" + *value;
    else
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*found));
    return;
  }
  auto value = update(std::optional<std::string>{});
  if (!value) return;
  // For "[A]", "x=1", "", "[B]" the range is 1 to 3; `at` steps back to 2, so the new key follows
  // "x=1" and the blank line still separates the groups.
  std::size_t at = end;
  while (at > begin && trim(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(key) + "=" + *value);
}

}  // namespace

// Plain ASCII ranges keep the answer independent of the locale. A valid scheme also holds no "=",
// ";" or newline, so it can stand in a key or a list unescaped.
bool valid_scheme(std::string_view scheme) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (scheme.empty() || !alpha(scheme.front())) return false;
  return std::all_of(scheme.begin(), scheme.end(),
                     [&](char c) { return alpha(c) || digit(c) || c == '+' || c == '-' || c == '.'; });
}

std::string quote_exec_argument(std::string_view argument) {
  // An empty argument needs quotes, or it would vanish from the command line.
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos ||
                     std::any_of(argument.begin(), argument.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  std::string exec;
  if (quote) exec += '"';
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
    exec += c;
    if (c == '%') exec += '%';  // field codes are expanded even inside quotes
  }
  if (quote) exec += '"';
  // The two layers add up: a\b becomes "a\\b" by the quoting and "a\\\\b" in the file. A reader
  // undoes them in the reverse order, so this one comes last.
  return key_file_escape(exec);
}

std::string scheme_mime_types(const DeepLinkRegistration& registration) {
  std::string types;
  for (const auto& scheme : registration.schemes) types += "x-scheme-handler/" + scheme + ";";
  return types;
}

std::string desktop_entry_text(const DeepLinkRegistration& registration) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.5\n";
  text += "Name=" + key_file_escape(registration.name) + "\n";
  // The %u stays outside quote_exec_argument, which would double its "%" and turn the field code
  // into plain text.
  text += "Exec=" + quote_exec_argument(registration.executable.string()) + " %u\n";
  text += "Icon=" + key_file_escape(registration.app_id) + "\n";
  text += "Terminal=false\n";
  text += "Categories=Office;Finance;\n";
  text += "MimeType=" + scheme_mime_types(registration) + "\n";
  return text;
}

std::string with_default_handler(std::string_view mimeapps, std::string_view mime_type, std::string_view desktop_id) {
  auto lines = split_lines(mimeapps);
  const std::string id(desktop_id);
  // The old value is ignored: an earlier default handler is replaced, not kept as a second choice.
  set_key(lines, "Default Applications", mime_type,
          [&](const std::optional<std::string>&) -> std::optional<std::string> { return id; });
  set_key(lines, "Added Associations", mime_type,
          [&](const std::optional<std::string>& old) -> std::optional<std::string> {
            auto items = old ? split_list(*old) : std::vector<std::string>{};
            // Erasing before inserting moves an id that is already listed: "b;a;" becomes "a;b;"
            // for id "a", and repeated edits do not pile up.
            std::erase(items, id);
            items.insert(items.begin(), id);
            return join_list(items);
          });
  if (find_group(lines, "Removed Associations")) {
    set_key(lines, "Removed Associations", mime_type,
            [&](const std::optional<std::string>& old) -> std::optional<std::string> {
              if (!old) return std::nullopt;
              auto items = split_list(*old);
              std::erase(items, id);
              // An emptied list takes its key away; the group's header stays.
              if (items.empty()) return std::nullopt;
              return join_list(items);
            });
  }
  // Each line ends with a newline, so a last line that lacked one gains it.
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace orv::platform::linux_os
