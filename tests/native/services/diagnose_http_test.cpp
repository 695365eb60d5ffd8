// The engine diagnosis against a real loopback server.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "native/services/http_diagnose.h"
#include "support/local_http_server.h"

namespace orv::services {
namespace {

using nlohmann::json;
using testing::LocalHttpServer;
using testing::shared_local_http_server;

// Sends diagnoses to one shared loopback server, whose echo route returns the request as JSON so
// that tests can see what was really sent.
class DiagnoseHttp : public ::testing::Test {
 protected:
  static Result<std::string> run(std::string path, std::string method = "GET",
                                 std::optional<std::string> body = std::nullopt, DiagnoseLimits limits = {}) {
    return diagnose_http({shared_local_http_server().port(), std::move(path), std::move(method), std::move(body)},
                         limits);
  }

  // The echo route's view of the request behind a diagnosis answer.
  static json echoed(const Result<std::string>& answer) {
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    // EXPECT does not stop the test, so this keeps a failed answer from being read. With an empty
    // object the lookups in the callers give null and fail as comparisons.
    if (!answer.ok()) return json::object();
    EXPECT_TRUE(answer->starts_with("HTTP 200 OK\n")) << *answer;
    // Everything after the first line break is the body; the line before it is the status.
    return json::parse(answer->substr(answer->find('\n') + 1));
  }

  LocalHttpServer* server_ = &shared_local_http_server();
};

TEST_F(DiagnoseHttp, PathWithoutLeadingSlashIsRefusedBeforeAnythingIsSent) {
  // OPTIONS would be refused too, so getting the path error shows that the path is checked before
  // the method.
  auto r = run("health", "OPTIONS");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "path must start with /");
}

TEST_F(DiagnoseHttp, PathWithAControlCharacterIsRefusedWithTheScopeText) {
  for (const std::string& path :
       {std::string("/health\0@evil.com/", 18), std::string("/a\tb"), std::string("/a\x7F")}) {
    // The first path is built with its length of 18, which keeps the null character inside it. The
    // refusal repeats the path unchanged, and comparing whole strings covers the part after the
    // null too.
    auto r = run(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(),
              "url not allowed on the configured scope: http://127.0.0.1:" + std::to_string(server_->port()) + path);
  }
}

TEST_F(DiagnoseHttp, MethodsAreTakenInAnyCaseAndOthersAreRefusedAsGiven) {
  EXPECT_EQ(echoed(run("/echo", "get"))["method"], "GET");
  EXPECT_EQ(echoed(run("/echo", "Patch"))["method"], "PATCH");
  EXPECT_EQ(echoed(run("/echo", "delete"))["method"], "DELETE");
  // The refusal keeps the caller's spelling, so "options" is not reported in capitals, and an
  // empty method leaves nothing after the colon.
  for (std::string method : {"OPTIONS", "options", "HEAD", "TRACE", ""}) {
    auto r = run("/echo", method);
    ASSERT_FALSE(r.ok()) << method;
    EXPECT_EQ(r.error(), "unsupported HTTP method: " + method);
  }
}

TEST_F(DiagnoseHttp, BodyIsSentAsJsonEvenWhenEmptyAndNotWithoutOne) {
  // An empty body is different from no body: it still sends the JSON content type with length 0,
  // while the POST without a body below sends no content type.
  json empty = echoed(run("/echo", "POST", ""));
  EXPECT_EQ(empty["headers"]["content-type"], "application/json");
  EXPECT_EQ(empty["body_length"], 0);

  json given = echoed(run("/echo?x=1", "PUT", R"({"a": [1, "é"]})"));
  EXPECT_EQ(given["headers"]["content-type"], "application/json");
  EXPECT_EQ(given["body"], R"({"a": [1, "é"]})");
  EXPECT_EQ(given["path"], "/echo?x=1");

  json none = echoed(run("/echo", "POST"));
  EXPECT_FALSE(none["headers"].contains("content-type"));
}

TEST_F(DiagnoseHttp, BodyIsCutAfter1200CharactersNotBytes) {
  // The characters take 1, 2, 3 and 4 bytes in UTF-8, so 1200 of them are between 1200 and 4800
  // bytes. A cut by bytes would pass for "e" alone.
  for (std::string ch : {"e", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}) {
    std::string query = "/multibyte?n=5000&ch=";
    for (unsigned char c : ch) {
      // Room for the percent sign, two hex digits and the terminating null: byte C3 becomes "%C3".
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      query += hex;
    }
    auto r = run(query);
    ASSERT_TRUE(r.ok()) << r.error();
    std::string expected = "HTTP 200 OK\n";
    for (int i = 0; i < 1200; ++i) expected += ch;
    EXPECT_EQ(*r, expected);
  }
  // Three characters are below the limit and come back whole.
  auto short_body = run("/multibyte?n=3");
  ASSERT_TRUE(short_body.ok());
  EXPECT_EQ(*short_body, "HTTP 200 OK\n\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(DiagnoseHttp, StatusIsReportedWithItsStandardReasonAndNotJudged) {
  // An error status is still a successful diagnosis, since the server did answer; just a request
  // without an answer is an error.
  auto r = run("/status/500");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "HTTP 500 Internal Server Error\n{\"detail\": \"failure 500\"}");
  auto missing = run("/nowhere");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, "HTTP 404 Not Found\n{\"detail\":\"Not Found\"}");
  // 599 has no standard reason, so a fixed placeholder takes its place.
  auto odd = run("/status/599");
  ASSERT_TRUE(odd.ok());
  EXPECT_TRUE(odd->starts_with("HTTP 599 <unknown status code>\n")) << *odd;
}

TEST_F(DiagnoseHttp, BodyIsDecodedWithTheCharsetOfItsContentType) {
  auto r = run("/latin1");
  ASSERT_TRUE(r.ok());
  // In Latin-1 é is the single byte E9, and the answer must hold the UTF-8 pair C3 A9. The literal
  // is split before "ber" because b and e are hex digits and would be read as part of the escape.
  EXPECT_EQ(*r,
            "HTTP 200 OK\nCaf\xC3\xA9 \xC3\xBC"
            "ber \xC2\xA3 \xC2\xBD");
}

TEST_F(DiagnoseHttp, RedirectIsAnsweredNotFollowed) {
  // Following the redirect would have given the echo route's JSON with status 200.
  auto r = run("/redirect?to=/echo");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "HTTP 302 Found\nmoved");
}

TEST_F(DiagnoseHttp, RefusedConnectionKeepsTheRefusalInItsCauses) {
  const auto port = testing::unused_loopback_port();
  auto r = diagnose_http({port, "/health", "GET", std::nullopt});
  ASSERT_FALSE(r.ok());
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/health";
  EXPECT_TRUE(r.error().starts_with("error sending request for url (" + url + ")\n  Caused by: ")) << r.error();
  std::string lower = r.error();
  // The search ignores case. The cast matters because tolower is undefined for negative char
  // values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("connection refused"), std::string::npos) << r.error();
}

TEST_F(DiagnoseHttp, NoAnswerInTimeIsAnErrorAndALateBodyIsEmpty) {
  // Short limits keep the test quick. A server that never answers gives an error, but once the
  // status has arrived a body that comes too late just leaves the text after the status line
  // empty.
  DiagnoseLimits quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(1200)};
  auto hang = run("/hang", "GET", std::nullopt, quick);
  ASSERT_FALSE(hang.ok());
  EXPECT_NE(hang.error().find("Caused by: Timeout was reached"), std::string::npos) << hang.error();

  auto slow = run("/slow-body", "GET", std::nullopt, quick);
  ASSERT_TRUE(slow.ok()) << slow.error();
  EXPECT_EQ(*slow, "HTTP 200 OK\n");
}

TEST_F(DiagnoseHttp, StopTokenEndsAWaitingDiagnosis) {
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  // The default limits apply here, so the stop request after 200 ms is what should end the wait,
  // well before the 5 seconds allowed below.
  auto r = diagnose_http({server_->port(), "/hang", "GET", std::nullopt}, {}, stop.get_token());
  // The thread uses stop by reference and must be joined before either goes out of scope;
  // destroying a thread that is still joinable ends the program.
  stopper.join();
  EXPECT_FALSE(r.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace orv::services
