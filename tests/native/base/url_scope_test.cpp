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

TEST(UrlScope, PageScopeWithoutAnEnginePortAdmitsNoLoopbackAddress) {
  HttpUrlScope scope(page_http_url_patterns({.ai_api_host = "api.ai.example", .origins = {}}));
  EXPECT_FALSE(scope.admits("http://127.0.0.1:8000/openapi.json"));
  EXPECT_FALSE(scope.admits("http://localhost:1/"));
  EXPECT_TRUE(scope.admits("https://api.ai.example/v1/messages"));
}

}  // namespace
}  // namespace orv::base
