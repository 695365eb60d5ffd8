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

}  // namespace
}  // namespace orv::base
