// The pages' HTTP client ("plugin:http|…"): requests to the addresses the scope admits, many at once, with
// answers streamed back in chunks. One loop thread drives every transfer; the commands only post work to
// it, so the main thread never waits for the network.
//
// Commands (arguments -> answer):
//   fetch {method?, url, headers?: [[name, value]...], body?: base64, connectTimeout?: ms,
//          redirect?: "follow" | "error" | "manual"}                     -> request id
//   fetch_send {rid}        -> {status, statusText, url, headers: [[name, value]...], rid} once the head is in
//   fetch_read_body {rid}   -> {data: base64, done: bool}; the next part of the body as soon as there is some
//   fetch_cancel {rid}      -> null; aborts the request wherever it is
//   fetch_cancel_body {rid} -> null; drops the rest of the body
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "native/base/command_bus.h"
#include "native/base/url_scope.h"

namespace orv::services {

struct HttpServiceOptions {
  std::vector<std::string> url_patterns = base::default_http_url_patterns();
  std::size_t max_buffered_body = std::size_t{8} << 20;  // the transfer pauses while more is unread
  std::size_t max_chunk = std::size_t{1} << 20;          // largest part of a body per read
  std::size_t max_open_requests = 1024;
  std::chrono::milliseconds idle_limit{std::chrono::minutes(10)};  // unread answers are dropped after this
  int max_redirects = 20;
};

class HttpService {
 public:
  explicit HttpService(HttpServiceOptions options = {});
  ~HttpService();  // aborts what is running; pending calls answer "HTTP service stopped"

  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  void register_commands(base::CommandRegistry& registry);

  // The commands called directly, as a page's call would be.
  void fetch(const nlohmann::json& args, base::CommandReply reply);
  void fetch_send(const nlohmann::json& args, base::CommandReply reply);
  void fetch_read_body(const nlohmann::json& args, base::CommandReply reply);
  void fetch_cancel(const nlohmann::json& args, base::CommandReply reply);
  void fetch_cancel_body(const nlohmann::json& args, base::CommandReply reply);

 private:
  class Loop;
  void call(const std::string& key, const nlohmann::json& args, base::CommandReply reply);

  std::unique_ptr<Loop> loop_;
  std::map<std::string, base::CommandFn> commands_;  // by key; each decodes its arguments, then posts to the loop
};

}  // namespace orv::services
