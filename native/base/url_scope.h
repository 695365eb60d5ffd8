// Which addresses a page may reach through the HTTP service. Patterns have the form
// "scheme://host[:port]/path" where "*" matches any run of characters in the host, port and path; a pattern
// without a port admits only the scheme's default port. Addresses are parsed by the same parser that later
// makes the request, so what is checked is what is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/curl_support.h"
#include "native/base/result.h"

namespace orv::base {

inline constexpr std::string_view kDefaultAiApiHost = "api.anthropic.com";

// The local engine on 127.0.0.1 or localhost over plain HTTP at any port, and the AI provider's API origin.
// For services that are not the pages' (tests of the HTTP service); the pages get page_http_url_patterns.
std::vector<std::string> default_http_url_patterns(std::string_view ai_api_host = kDefaultAiApiHost);

// The pattern that admits an AI provider origin set at build time: an https origin, or an http one on the loopback
// interface (a local stand-in); nothing for any other text (another scheme or host, a path, user information).
std::optional<std::string> ai_provider_origin_pattern(std::string_view origin);

// What the pages may reach: the engine's own port on loopback, the AI provider's API origin, and the
// origins the program was configured with (the remote service and AI provider of an automation run, the
// development server of a development run). Any other loopback port stays closed: a page must not reach
// whatever else listens on this machine.
struct PageHttpScope {
  std::uint16_t engine_port = 0;  // 0: no engine address is admitted
  std::string ai_api_host{kDefaultAiApiHost};
  // The provider origin the program was built with, admitted instead of https://<ai_api_host> when not empty;
  // one that ai_provider_origin_pattern refuses admits nothing.
  std::string ai_api_origin;
  std::vector<std::string>
      origins;  // "scheme://host[:port]" (a path is ignored); texts that are no address are left out
};
std::vector<std::string> page_http_url_patterns(const PageHttpScope& scope);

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
