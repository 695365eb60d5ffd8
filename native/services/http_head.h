// The head of an HTTP answer, assembled from the lines libcurl hands to its header callback. Interim
// answers (1xx) and the heads of earlier transfers are replaced by the next status line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::services {

struct ResponseHead {
  long status = 0;
  std::string reason;  // as the server sent it; empty for HTTP/2 and later
  std::vector<std::pair<std::string, std::string>> headers;
  bool complete = false;  // the blank line after the head has arrived

  // Complete and not an interim answer.
  bool is_final() const { return complete && status >= 200; }

  void feed_line(std::string_view line);
  // The first header of that name (any letter case).
  std::optional<std::string> header(std::string_view name) const;
};

}  // namespace orv::services
