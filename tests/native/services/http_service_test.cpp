// The pages' HTTP service against a real loopback server.
#include "native/services/http_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "native/base/base64.h"
#include "support/local_http_server.h"
#include "support/reply_waiter.h"

namespace orv::services {
namespace {

using namespace base;

using nlohmann::json;
using testing::LocalHttpServer;
using testing::ReplyWaiter;
using testing::shared_local_http_server;

// What complete() gathers for one request: the JSON answer of fetch_send and the body pieces. The
// pieces stay apart so that a test can check both the joined text and how many reads it took.
struct Response {
  json head;
  std::vector<std::string> parts;  // the non-empty reads, in order
  std::string body() const {
    std::string all;
    for (const auto& p : parts) all += p;
    return all;
  }
};

// Each test gets its own service, while the loopback server is shared and not owned by the
// fixture. The helpers turn the reply-style commands into plain results: start gives the rid,
// complete sends and drains the body, and request does one after the other.
class HttpServiceTest : public ::testing::Test {
 protected:
  Result<json> invoke(void (HttpService::*fn)(const json&, CommandReply), const json& args) {
    return testing::call([&](const json& a, CommandReply r) { ((*service_).*fn)(a, std::move(r)); }, args);
  }

  // A refused fetch comes back as its error, so tests of bad URLs, headers and bodies need no send
  // step.
  Result<std::uint64_t> start(json args) {
    auto rid = invoke(&HttpService::fetch, args);
    if (!rid) return Err{rid.error()};
    return rid->get<std::uint64_t>();
  }

  // Sends, then reads the body to its end.
  Result<Response> complete(std::uint64_t rid) {
    Response out;
    auto head = invoke(&HttpService::fetch_send, {{"rid", rid}});
    if (!head) return Err{head.error()};
    out.head = *head;
    // Ends only on done or on an error. A read that is empty but not done is allowed and simply
    // leads to the next one.
    for (;;) {
      auto part = invoke(&HttpService::fetch_read_body, {{"rid", rid}});
      if (!part) return Err{part.error()};
      // Checked before data is touched, so the closing answer need not carry any; bytes placed
      // there would not be collected.
      if ((*part)["done"].get<bool>()) return out;
      auto bytes = base64_decode((*part)["data"].get<std::string>(), Base64Decoding::Strict);
      if (!bytes) return Err{"bad base64"};
      if (!bytes->empty()) out.parts.push_back(*bytes);
    }
  }

  Result<Response> request(json args) {
    auto rid = start(std::move(args));
    if (!rid) return Err{rid.error()};
    return complete(*rid);
  }

  LocalHttpServer* server_ = &shared_local_http_server();
  // Held by pointer so that a test can swap in a service with other options or destroy it while a
  // call is waiting.
  std::unique_ptr<HttpService> service_ = std::make_unique<HttpService>();
};

TEST_F(HttpServiceTest, AddressesOutsideTheScopeAreRefusedWithTheScopeText) {
  const std::string port = std::to_string(server_->port());
  // Near misses of plain http to the loopback host: the https scheme, a longer name that starts
  // with the address, user info before the host, a backslash, a control byte. The length 16 keeps
  // the NUL and the ten characters after it; without it the text would end at /echo and be a valid
  // address.
  for (const std::string& url : std::vector<std::string>{
           "https://127.0.0.1/api", "https://127.0.0.1:" + port + "/echo", "https://localhost:8000/x",
           "https://api.orvantelix.com/api/v1/misc/log", "http://api.anthropic.com/v1/messages",
           "http://127.0.0.1.example.com:" + port + "/", "http://user@127.0.0.1:" + port + "/echo", "ftp://127.0.0.1/",
           "not a url", "http://127.0.0.1:" + port + std::string("/echo\0@evil.com/", 16),
           "http://127.0.0.1:" + port + "/echo\x01", R"(http://evil.test\@127.0.0.1:)" + port + "/echo"}) {
    auto r = start({{"url", url}});
    ASSERT_FALSE(r.ok()) << url;
    // The URL is repeated exactly as it was passed in, odd bytes included.
    EXPECT_EQ(r.error(), "url not allowed on the configured scope: " + url);
  }
}

TEST_F(HttpServiceTest, SendsMethodHeadersAndBodyAndAnswersStatusHeadersAndBody) {
  // The lower-case method must reach the server as PUT, and the body travels to the service as
  // base64 but to the server as the decoded bytes.
  auto r = request({{"method", "put"},
                    {"url", server_->url("/echo?q=1")},
                    {"headers", json::array({json::array({"Content-Type", "application/json"}),
                                             json::array({"X-Trace", "abc"}), json::array({"Host", "evil"})})},
                    {"body", base64_encode(R"({"n":1})")}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->head["status"], 200);
  EXPECT_EQ(r->head["statusText"], "OK");
  EXPECT_EQ(r->head["url"], server_->url("/echo?q=1"));
  bool has_type = false;
  // Response headers come as a list of name and value pairs, not as an object, so the name is
  // looked for in h[0].
  for (const auto& h : r->head["headers"]) has_type = has_type || h[0] == "Content-Type";
  EXPECT_TRUE(has_type);
  json echo = json::parse(r->body());
  EXPECT_EQ(echo["method"], "PUT");
  EXPECT_EQ(echo["headers"]["content-type"], "application/json");
  EXPECT_EQ(echo["headers"]["x-trace"], "abc");
  // The caller's Host value is not sent on: the server sees the host and port of the URL.
  EXPECT_EQ(echo["headers"]["host"], "127.0.0.1:" + std::to_string(server_->port()));
  EXPECT_EQ(echo["body"], R"({"n":1})");

  // The name localhost is in scope over http too, and leaving out the method means GET.
  auto localhost = request({{"url", "http://localhost:" + std::to_string(server_->port()) + "/echo"}});
  ASSERT_TRUE(localhost.ok()) << localhost.error();
  EXPECT_EQ(json::parse(localhost->body())["method"], "GET");

  // A POST without a body goes out with length 0, and no content type is made up for it.
  auto post = request({{"method", "POST"}, {"url", server_->url("/echo")}});
  ASSERT_TRUE(post.ok());
  json bare = json::parse(post->body());
  EXPECT_EQ(bare["body_length"], 0);
  EXPECT_FALSE(bare["headers"].contains("content-type"));
}

TEST_F(HttpServiceTest, RejectsHeaderInjectionAndBadBodies) {
  // Sent as it is, this value would end its line and add a second header, X-B. fetch refuses it
  // before there is a rid, and the error names the argument at fault.
  auto crlf = start({{"url", server_->url("/echo")}, {"headers", json::array({json::array({"X-A", "v\r\nX-B: w"})})}});
  ASSERT_FALSE(crlf.ok());
  EXPECT_NE(crlf.error().find("headers"), std::string::npos);
  auto body = start({{"url", server_->url("/echo")}, {"method", "POST"}, {"body", "***"}});
  ASSERT_FALSE(body.ok());
  EXPECT_NE(body.error().find("body"), std::string::npos);
}

TEST_F(HttpServiceTest, StreamsAChunkedBodyInOrderAsItArrives) {
  auto r = request({{"url", server_->url("/chunked?parts=6&delay_ms=120")}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body(), "part-0\npart-1\npart-2\npart-3\npart-4\npart-5\n");
  // Six delayed parts could give six reads. Asking for three leaves room for neighbours to merge
  // on a slow machine, while a body handed over in one piece still fails.
  EXPECT_GE(r->parts.size(), 3u) << "the body should arrive in several reads, not at the end";
}

TEST_F(HttpServiceTest, LargeBodiesSurviveBackPressure) {
  HttpServiceOptions small;
  small.max_buffered_body = 64 * 1024;
  small.max_chunk = 16 * 1024;
  service_ = std::make_unique<HttpService>(small);
  // That is 3145745 bytes, about 48 times the 64 KiB buffer, so the transfer can't fit in it. The
  // extra 17 bytes keep the size from being a multiple of the 16 KiB chunk, which leaves a short
  // piece at the end.
  const std::size_t n = 3 * 1024 * 1024 + 17;
  auto rid = start({{"url", server_->url("/bytes?n=" + std::to_string(n))}});
  ASSERT_TRUE(rid.ok());
  ASSERT_TRUE(invoke(&HttpService::fetch_send, {{"rid", *rid}}).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the transfer run into the limit
  // complete() calls fetch_send a second time for this rid, so the test also relies on a repeated
  // send being answered before the body is read.
  auto r = complete(*rid);
  ASSERT_TRUE(r.ok()) << r.error();
  std::string body = r->body();
  ASSERT_EQ(body.size(), n);
  // Byte i holds i % 256. The step 4099 is 3 more than a multiple of 256, so the samples expect 0,
  // 3, 6 and so on, and a body shifted by one byte fails. The size check above keeps the index in
  // range.
  for (std::size_t i = 0; i < n; i += 4099) ASSERT_EQ(static_cast<unsigned char>(body[i]), i % 256) << i;
}

TEST_F(HttpServiceTest, FiftyConcurrentRequestsAllComplete) {
  std::vector<std::uint64_t> rids;
  for (int i = 0; i < 50; ++i) {
    auto rid = start({{"url", server_->url("/chunked?parts=3&delay_ms=50&i=" + std::to_string(i))}});
    ASSERT_TRUE(rid.ok()) << rid.error();
    rids.push_back(*rid);
  }
  // Given its final size before the first reply is handed out, so no waiter moves while a call is
  // pending.
  std::vector<ReplyWaiter> heads(rids.size());
  // All fifty sends are issued before the first wait, so that the requests overlap instead of
  // running one by one.
  for (std::size_t i = 0; i < rids.size(); ++i) service_->fetch_send({{"rid", rids[i]}}, heads[i].reply());
  for (std::size_t i = 0; i < rids.size(); ++i) {
    auto head = heads[i].wait();
    ASSERT_TRUE(head && head->ok()) << i;
    std::string body;
    // The same loop as in complete(), without the send, whose answer was already awaited. Bodies
    // are drained in turn, so later requests must keep theirs until they are read.
    for (;;) {
      auto part = invoke(&HttpService::fetch_read_body, {{"rid", rids[i]}});
      ASSERT_TRUE(part.ok()) << part.error();
      if ((*part)["done"].get<bool>()) break;
      body += *base64_decode((*part)["data"].get<std::string>(), Base64Decoding::Strict);
    }
    EXPECT_EQ(body, "part-0\npart-1\npart-2\n") << i;
  }
}

TEST_F(HttpServiceTest, RedirectsAreFollowedOnlyInsideTheScope) {
  auto inside =
      request({{"method", "POST"}, {"url", server_->url("/redirect?to=/echo")}, {"body", base64_encode("x")}});
  ASSERT_TRUE(inside.ok()) << inside.error();
  EXPECT_EQ(inside->head["status"], 200);
  // The head reports the address that finally answered, not the one asked for.
  EXPECT_EQ(inside->head["url"], server_->url("/echo"));
  EXPECT_EQ(json::parse(inside->body())["method"], "GET");  // a 302 after POST continues as GET

  // The first URL is in scope, so the refusal concerns the redirect target and names that address.
  auto outside = request({{"url", server_->url("/redirect?to=https://example.com/x")}});
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error(), "url not allowed on the configured scope: https://example.com/x");

  // With manual the redirect itself is the answer, body included; with error the same redirect
  // makes the request fail.
  auto manual = request({{"url", server_->url("/redirect?to=/echo")}, {"redirect", "manual"}});
  ASSERT_TRUE(manual.ok());
  EXPECT_EQ(manual->head["status"], 302);
  EXPECT_EQ(manual->body(), "moved");

  auto refused = request({{"url", server_->url("/redirect?to=/echo")}, {"redirect", "error"}});
  EXPECT_FALSE(refused.ok());
}

TEST_F(HttpServiceTest, ARefusedConnectionSaysSo) {
  auto r = request({{"url", "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/x"}});
  ASSERT_FALSE(r.ok());
  // Only this part of the message is fixed; the URL is in scope, so the failure must come from
  // connecting.
  EXPECT_NE(r.error().find("Connection refused"), std::string::npos) << r.error();
}

TEST_F(HttpServiceTest, CancelAnswersTheWaitingCallsAndForgetsTheRequest) {
  auto rid = start({{"url", server_->url("/hang")}});
  ASSERT_TRUE(rid.ok());
  ReplyWaiter head;
  service_->fetch_send({{"rid", *rid}}, head.reply());
  // No answer after 200 ms shows that the send is still pending. Had it been answered already, the
  // cancel below would prove nothing.
  EXPECT_FALSE(head.wait(std::chrono::milliseconds(200)));
  auto cancelled = invoke(&HttpService::fetch_cancel, {{"rid", *rid}});
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());
  auto answer = head.wait();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), "request cancelled");
  // After the cancel the rid is unknown to a read, yet cancelling its body still succeeds.
  auto again = invoke(&HttpService::fetch_read_body, {{"rid", *rid}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "request " + std::to_string(*rid) + " not found");
  EXPECT_TRUE(invoke(&HttpService::fetch_cancel_body, {{"rid", *rid}}).ok());

  auto streaming = start({{"url", server_->url("/slow-body")}});
  ASSERT_TRUE(streaming.ok());
  ASSERT_TRUE(invoke(&HttpService::fetch_send, {{"rid", *streaming}}).ok());
  ReplyWaiter read_first, read_waiting;
  // Takes what has arrived so far, so that the second read has to wait for more.
  service_->fetch_read_body({{"rid", *streaming}}, read_first.reply());
  ASSERT_TRUE(read_first.wait());
  service_->fetch_read_body({{"rid", *streaming}}, read_waiting.reply());
  ASSERT_TRUE(invoke(&HttpService::fetch_cancel_body, {{"rid", *streaming}}).ok());
  // Unlike fetch_cancel, which gives the waiting call an error, cancelling the body ends the
  // waiting read normally with done set.
  auto last = read_waiting.wait();
  ASSERT_TRUE(last && last->ok());
  EXPECT_TRUE((**last)["done"].get<bool>());
}

TEST_F(HttpServiceTest, StoppingTheServiceAnswersWhatIsPending) {
  auto rid = start({{"url", server_->url("/hang")}});
  ASSERT_TRUE(rid.ok());
  ReplyWaiter head;
  service_->fetch_send({{"rid", *rid}}, head.reply());
  // Destroying the service must answer the pending send. The waiter is a local of the test and
  // outlives the service, so the reply has somewhere to go.
  service_.reset();
  // The time limit turns a forgotten reply into a failed test instead of a hang.
  auto answer = head.wait(std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), "HTTP service stopped");
}

}  // namespace
}  // namespace orv::services
