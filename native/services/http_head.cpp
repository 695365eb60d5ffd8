/*
 * Builds a response head one line at a time: a status line starts over, a header line adds a pair,
 * and the blank line completes the head, after which further lines are ignored until another
 * status line.
 */
#include "native/services/http_head.h"

#include <charconv>

namespace orv::services {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void ResponseHead::feed_line(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    *this = ResponseHead{};
    // "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found". Without a space rest is
    // empty, no digits are found and status stays 0, so is_final stays false.
    std::string_view rest = line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
    std::string_view code = rest.substr(0, rest.find(' '));
    std::from_chars(code.data(), code.data() + code.size(), status);
    if (auto space = rest.find(' '); space != std::string_view::npos) reason = trim(rest.substr(space + 1));
    return;
  }
  if (is_final()) return;  // trailers
  std::string_view content = trim(line);
  if (content.empty()) {
    complete = true;
    return;
  }
  // The first colon splits the line, so a value such as "a:b" stays whole; a line without one is
  // skipped.
  auto colon = content.find(':');
  if (colon == std::string_view::npos) return;
  headers.emplace_back(std::string(trim(content.substr(0, colon))), std::string(trim(content.substr(colon + 1))));
}

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

}  // namespace orv::services
