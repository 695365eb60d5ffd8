// Which addresses a page may reach through the HTTP service. Patterns have the form
// "scheme://host[:port]/path" where "*" matches any run of characters in the host, port and path; a pattern
// without a port admits only the scheme's default port. Addresses are parsed by the same parser that later
// makes the request, so what is checked is what is reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "native/base/curl_support.h"
#include "native/base/result.h"

namespace orv::base {

inline constexpr std::string_view kDefaultAiApiHost = "api.anthropic.com";

// The local engine on 127.0.0.1 or localhost over plain HTTP at any port, and the AI provider's API origin.
std::vector<std::string> default_http_url_patterns(std::string_view ai_api_host = kDefaultAiApiHost);

class HttpUrlScope {
 public:
  explicit HttpUrlScope(std::vector<std::string> patterns);

  // The parsed address when a pattern admits it, else "url not allowed on the configured scope: {url}"; an
  // address with a control character (NUL included) or with user or password is refused.
  Result<CurlUrl> admit(std::string_view url) const;
  bool admits(std::string_view url) const { return admit(url).ok(); }

 private:
  struct Pattern {
    std::string scheme, host, port, path;
  };
  std::vector<Pattern> patterns_;
};

}  // namespace orv::base
