#include "native/base/url_scope.h"

#include <gtest/gtest.h>

namespace orv::base {
namespace {

TEST(UrlScope, DefaultScopeAdmitsLoopbackHttpAndTheAiOriginOnly) {
  HttpUrlScope scope(default_http_url_patterns("api.ai.example"));
  for (std::string_view url :
       {"http://127.0.0.1:8000/openapi.json", "http://127.0.0.1/x", "http://localhost:1/", "HTTP://LOCALHOST:5/a?b=c",
        "https://api.ai.example/v1/messages", "https://api.ai.example:443/v1", "http://127.0.0.1:8000"}) {
    EXPECT_TRUE(scope.admits(url)) << url;
  }
  for (std::string_view url :
       {"https://127.0.0.1/x", "https://localhost:8000/x", "http://api.ai.example/v1", "https://api.ai.example:8443/v1",
        "https://api.ai.example.evil.com/", "https://evil.com/api.ai.example/", "http://127.0.0.1:80@evil.com/",
        "http://u:p@127.0.0.1:80/", "http://[::1]:80/", "ws://127.0.0.1:80/ws/run", "file:///etc/passwd", "",
        "127.0.0.1:80/x"}) {
    EXPECT_FALSE(scope.admits(url)) << url;
  }
  auto refused = scope.admit("https://127.0.0.1/x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "url not allowed on the configured scope: https://127.0.0.1/x");
}

// A NUL ends the C string the parser reads, so what follows it would escape the check; a backslash before "@" is
// a path in the browser's URL grammar but user information in the parser's, so the two disagree on the host.
TEST(UrlScope, ControlCharactersAndUserInformationAreRefusedWithTheScopeText) {
  HttpUrlScope scope(default_http_url_patterns("api.ai.example"));
  using namespace std::string_literals;
  for (const std::string& url :
       {"http://127.0.0.1:8000/\0@evil.com/"s, "http://127.0.0.1:8000\0.evil.com/"s, "http://127.0.0.1/a\x01"s,
        "http://127.0.0.1/a\tb"s, "http://127.0.0.1/a\nb"s, "http://127.0.0.1/a\rb"s, "http://127.0.0.1/a\x1F"s,
        "http://127.0.0.1/a\x7F"s, "\x01http://127.0.0.1/"s, R"(http://evil.test\@127.0.0.1/)"s,
        "http://evil.test@127.0.0.1/"s, "http://:p@127.0.0.1/"s}) {
    auto r = scope.admit(url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error(), "url not allowed on the configured scope: " + url);
  }
  EXPECT_TRUE(scope.admits("http://127.0.0.1/a%00b%09c"));  // escaped, they are only text of the path
}

// The pages reach the engine's port and the configured origins only; every other loopback listener stays closed.
TEST(UrlScope, PageScopeAdmitsTheEnginePortAndTheConfiguredOriginsOnly) {
  HttpUrlScope scope(page_http_url_patterns(
      {.engine_port = 41234,
       .ai_api_host = "api.ai.example",
       .ai_api_origin = {},
       .origins = {"http://127.0.0.1:8790", "http://LOCALHOST:1420/some/path", "https://remote.example",
                   "not an address", "ftp://x/", "http://127.0.0.1:*"}}));
  for (std::string_view url :
       {"http://127.0.0.1:41234/openapi.json", "http://localhost:41234/ws", "http://127.0.0.1:8790/api/v1/misc/log",
        "http://localhost:1420/src/main.tsx", "https://remote.example/api", "https://remote.example:443/api",
        "https://api.ai.example/v1/messages"}) {
    EXPECT_TRUE(scope.admits(url)) << url;
  }
  for (std::string_view url :
       {"http://127.0.0.1:8000/openapi.json", "http://127.0.0.1/x", "http://127.0.0.1:41235/", "http://localhost:8790/",
        "http://127.0.0.1:1420/", "http://127.0.0.1:412340/", "https://127.0.0.1:41234/", "http://remote.example/api",
        "https://remote.example:8443/api", "http://127.0.0.1:22/", "ftp://x/"}) {
    EXPECT_FALSE(scope.admits(url)) << url;
  }
}

// A provider origin set at build time replaces the provider's own; the user's key goes there, so only https or
// plain http to this machine is taken, and it opens that one origin, not the loopback interface.
TEST(UrlScope, PageScopeAdmitsTheBuiltAiOriginInsteadOfTheProvidersOwn) {
  struct Case {
    std::string origin;
    std::vector<std::string> admitted, refused;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:43981",
       {"http://127.0.0.1:43981/v1/messages"},
       {"http://127.0.0.1:43982/v1/messages", "http://localhost:43981/v1/messages", "http://127.0.0.1/v1/messages",
        "https://api.ai.example/v1/messages"}},
      {"http://localhost:8791/",
       {"http://localhost:8791/v1/messages", "http://LOCALHOST:8791/v1"},
       {"http://localhost:8792/v1/messages", "http://127.0.0.1:8791/v1/messages"}},
      {"http://[::1]:8791", {"http://[::1]:8791/v1/messages"}, {"http://[::1]:8790/v1/messages"}},
      {"https://gateway.example",
       {"https://gateway.example/v1/messages", "https://gateway.example:443/v1/messages"},
       {"http://gateway.example/v1/messages", "https://gateway.example:8443/v1", "https://api.ai.example/v1/messages"}},
      {"https://gateway.example:8443", {"https://gateway.example:8443/v1/messages"}, {"https://gateway.example/v1"}},
  };
  for (const auto& c : cases) {
    HttpUrlScope scope(page_http_url_patterns(
        {.engine_port = 41234, .ai_api_host = "api.ai.example", .ai_api_origin = c.origin, .origins = {}}));
    for (const auto& url : c.admitted) EXPECT_TRUE(scope.admits(url)) << c.origin << " " << url;
    for (const auto& url : c.refused) EXPECT_FALSE(scope.admits(url)) << c.origin << " " << url;
    EXPECT_TRUE(scope.admits("http://127.0.0.1:41234/openapi.json")) << c.origin;
  }
}

// Plain http elsewhere would send the key in clear; anything beyond an origin could widen what is admitted.
TEST(UrlScope, ABuiltAiOriginThatIsNeitherHttpsNorLoopbackHttpAdmitsNothing) {
  for (std::string_view origin :
       {"http://api.ai.example", "http://127.0.0.2:8791", "http://localhost.example.com:80", "ftp://127.0.0.1:21",
        "ws://127.0.0.1:8791", "https://*.example", "https://u:p@gateway.example", "https://gateway.example/v1",
        "https://gateway.example/?a=b", "127.0.0.1:8791", " https://gateway.example", "not an address"}) {
    EXPECT_EQ(ai_provider_origin_pattern(origin), std::nullopt) << origin;
    HttpUrlScope scope(
        page_http_url_patterns({.ai_api_host = "api.ai.example", .ai_api_origin = std::string(origin), .origins = {}}));
    for (std::string_view url : {"https://api.ai.example/v1/messages", "http://api.ai.example/v1/messages",
                                 "http://127.0.0.2:8791/v1/messages", "http://127.0.0.1:8791/v1/messages"}) {
      EXPECT_FALSE(scope.admits(url)) << origin << " " << url;
    }
  }
  EXPECT_EQ(ai_provider_origin_pattern("HTTPS://Gateway.Example:8443/"), "https://gateway.example:8443/*");
  EXPECT_EQ(ai_provider_origin_pattern("http://127.0.0.1:43981"), "http://127.0.0.1:43981/*");
}

TEST(UrlScope, PageScopeWithoutAnEnginePortAdmitsNoLoopbackAddress) {
  HttpUrlScope scope(page_http_url_patterns({.ai_api_host = "api.ai.example", .ai_api_origin = {}, .origins = {}}));
  EXPECT_FALSE(scope.admits("http://127.0.0.1:8000/openapi.json"));
  EXPECT_FALSE(scope.admits("http://localhost:1/"));
  EXPECT_TRUE(scope.admits("https://api.ai.example/v1/messages"));
}

}  // namespace
}  // namespace orv::base
