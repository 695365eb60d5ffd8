/*
 * Runs the pages' HTTP requests on one thread around a libcurl multi handle. A call is checked,
 * turned into an operation and queued under a mutex; the loop thread drains the queue, drives the
 * transfers and answers through stored replies, so request state needs no lock. A page first
 * fetches to get an id, then asks for the head with it, then reads the body piece by piece until
 * done is true; cancelling or long idleness drops the request sooner. Redirects are followed here
 * rather than by libcurl, so that each new address passes the scope check.
 */
#include "native/services/http_service.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "native/base/base64.h"
#include "native/base/commands.h"
#include "native/base/curl_support.h"
#include "native/base/text.h"
#include "native/services/http_head.h"
#include "native/services/text_decoding.h"

namespace orv::services {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kStopped = "HTTP service stopped";
constexpr std::string_view kCancelled = "request cancelled";

enum class RedirectMode { Follow, Error, Manual };

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The token rule of HTTP, applied to methods and header names: at least one character, and no
// spaces, colons, control characters or bytes above ASCII.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Headers that the transport itself decides; a page's value for them is dropped, as browsers do.
bool is_transport_header(std::string_view lower_name) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "accept-encoding", "connection", "content-length", "expect",  "host",
      "keep-alive",      "te",         "trailer",        "upgrade", "transfer-encoding"};
  for (auto n : kNames)
    if (n == lower_name) return true;
  return false;
}

// Upper-cases the listed methods, so that configure can compare exact names: "patch" becomes
// "PATCH", while "purge" stays "purge".
std::string normalize_method(std::string method) {
  std::string up = method;
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view m : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT", "PATCH"})
    if (up == m) return up;
  return method;  // other methods keep their case
}

// Scheme, host and port as one comparable text, such as "https|h|443|" for host h.
// CURLU_DEFAULT_PORT fills in a port the address leaves out, so spelling out the default port does
// not make a different origin.
std::string origin_of(CURLU* url) {
  std::string out;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* v = nullptr;
    if (curl_url_get(url, part, &v, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK) out += lower(v);
    curl_free(v);
    out += '|';
  }
  return out;
}

// Checked arguments, built on the calling thread and moved into a Request on the loop thread. An
// unset body differs from an empty one: a GET with an empty body still gets the body options in
// configure.
struct FetchSpec {
  std::string url_text;
  base::CurlUrl url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  long connect_timeout_ms = 0;
  RedirectMode redirect = RedirectMode::Follow;
};

// Stops at the first bad argument, before a transfer exists. The scope check comes last and yields
// the parsed address that the transfer uses, so what is admitted and what is requested come from
// one parse.
Result<FetchSpec> parse_fetch(const json& raw, const base::HttpUrlScope& scope) {
  base::CommandArgs args(raw, "plugin:http|fetch");
  FetchSpec spec;
  auto url = args.text("url");
  if (!url) return Err{url.error()};
  spec.url_text = *url;
  auto method = args.optional_text("method");
  if (!method) return Err{method.error()};
  spec.method = normalize_method(method->value_or("GET"));
  if (!is_token(spec.method)) return args.error("method", "not a valid HTTP method");
  if (const json* headers = args.value("headers")) {
    if (!headers->is_array()) return args.error("headers", "expected a list of [name, value] pairs");
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return args.error("headers", "expected a list of [name, value] pairs");
      auto name = pair[0].get<std::string>();
      auto value = pair[1].get<std::string>();
      // The explicit length 3 keeps the NUL in the refused set; a plain C string would end before
      // it. A CR or LF in a value could otherwise start a header line of its own.
      if (!is_token(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return args.error("headers", "invalid header " + name);
      if (is_transport_header(lower(name))) continue;
      spec.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  auto body = args.optional_text("body");
  if (!body) return Err{body.error()};
  if (*body) {
    auto bytes = base::base64_decode(**body, base::Base64Decoding::Lenient);
    if (!bytes) return args.error("body", "expected base64");
    spec.body = std::move(*bytes);
  }
  // The bound of one day is 86,400,000 ms, which fits a 32-bit long. A missing timeout becomes 0,
  // and configure then leaves libcurl's default in place.
  auto timeout = args.optional_unsigned_number("connectTimeout", 24ull * 3600 * 1000);
  if (!timeout) return Err{timeout.error()};
  spec.connect_timeout_ms = static_cast<long>(timeout->value_or(0));
  auto redirect = args.optional_text("redirect");
  if (!redirect) return Err{redirect.error()};
  if (*redirect) {
    if (**redirect == "error")
      spec.redirect = RedirectMode::Error;
    else if (**redirect == "manual")
      spec.redirect = RedirectMode::Manual;
    else if (**redirect != "follow")
      return args.error("redirect", "expected follow, error or manual");
  }
  auto admitted = scope.admit(spec.url_text);
  if (!admitted) return Err{admitted.error()};
  spec.url = std::move(*admitted);
  return spec;
}

// A request id as the pages hold it: a whole number that a JavaScript number carries exactly.
struct Rid {
  std::uint64_t value = 0;

  static Result<Rid> read_argument(const base::CommandArgs& args, std::string_view key) {
    auto n = args.unsigned_number(key, std::uint64_t{1} << 53);
    if (!n) return Err{n.error()};
    return Rid{*n};
  }
};

}  // namespace

// Owns the thread, the multi handle and the requests. The public methods run on the caller's
// thread and queue work; requests_, next_rid_ and the transfers are touched on the loop thread
// alone.
class HttpService::Loop {
 public:
  explicit Loop(HttpServiceOptions options) : options_(std::move(options)), scope_(options_.url_patterns) {
    base::ensure_curl_initialized();
    multi_.reset(curl_multi_init());
    // Started in the body, when the members declared after thread_ exist too, since run uses them
    // at once.
    thread_ = std::thread([this] { run(); });
  }

  // Stops the loop and waits for it. Before run returns it answers the waiting calls and detaches
  // the easy handles, so multi_ is freed with no transfer attached.
  ~Loop() {
    {
      std::lock_guard lock(ops_mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
  }

  void fetch(const json& args, base::CommandReply reply) {
    auto spec = parse_fetch(args, scope_);
    if (!spec) {
      reply(Err{spec.error()});
      return;
    }
    // std::function needs a copyable callable, so the spec travels behind a shared pointer and is
    // moved out when start runs.
    auto shared = std::make_shared<FetchSpec>(std::move(*spec));
    post([this, shared, reply]() mutable { start(std::move(*shared), std::move(reply)); }, reply);
  }

  // Answers at once if the final head is there or the transfer has ended; otherwise the reply is
  // kept until one of these happens. There is room for one waiter, so a second call is refused and
  // the first keeps waiting.
  void send(std::uint64_t rid, base::CommandReply reply) {
    with_request(rid, std::move(reply), [this](Request& r, base::CommandReply rep) {
      r.touched = Clock::now();
      if (r.pending_send) return rep(Err{"response already awaited for request " + std::to_string(r.rid)});
      r.pending_send = std::move(rep);
      settle_send(r);
    });
  }

  // Answers with buffered bytes, the end or the error, or keeps the reply until one of them is
  // there. Delivering the end or the error erases the request, so a later read of that id gets
  // "not found".
  void read_body(std::uint64_t rid, base::CommandReply reply) {
    with_request(rid, std::move(reply), [this](Request& r, base::CommandReply rep) {
      r.touched = Clock::now();
      if (r.pending_read) return rep(Err{"body already being read for request " + std::to_string(r.rid)});
      r.pending_read = std::move(rep);
      if (settle_read(r)) erase(r.rid);
    });
  }

  // Waiting calls are answered before erase, because their replies are destroyed with the request.
  // With body_only a waiting read sees a normal end instead of an error; a waiting send gets the
  // error either way.
  void cancel(std::uint64_t id, base::CommandReply reply, bool body_only) {
    post(
        [this, id, body_only, reply]() {
          if (auto it = requests_.find(id); it != requests_.end()) {
            Request& r = *it->second;
            if (r.pending_send) std::exchange(r.pending_send, nullptr)(Err{std::string(kCancelled)});
            if (r.pending_read) {
              auto rep = std::exchange(r.pending_read, nullptr);
              if (body_only)
                rep(json{{"data", ""}, {"done", true}});
              else
                rep(Err{std::string(kCancelled)});
            }
            erase(id);
          }
          reply(json(nullptr));  // cancelling what is gone already is no error
        },
        reply);
  }

 private:
  // One request over its whole life, redirects included. libcurl keeps pointers to it and into its
  // url, header_list, body and detail, so it lives behind a unique_ptr and must not move while
  // easy is in use.
  struct Request {
    std::uint64_t rid = 0;
    base::CurlSlist header_list;
    base::CurlUrl url;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    base::CurlEasy easy;  // after what it points into, so that it goes first
    long connect_timeout_ms = 0;
    RedirectMode redirect = RedirectMode::Follow;
    int redirects = 0;

    ResponseHead head;
    bool head_ready = false;  // the final head, handed out by fetch_send
    bool following = false;   // the current head is a redirect that will be followed
    bool finished = false;    // the transfer is over
    bool paused = false;
    // When the cause is known here it is set before the transfer ends, and collect_finished then
    // keeps it.
    std::optional<std::string> error;

    std::deque<std::string> chunks;
    // The sum of the sizes in chunks: on_body adds to it and settle_read subtracts. Pausing and
    // resuming depend on it.
    std::size_t buffered = 0;
    base::CommandReply pending_send;
    base::CommandReply pending_read;
    Clock::time_point touched = Clock::now();
    std::array<char, CURL_ERROR_SIZE> detail{};
    Loop* loop = nullptr;
  };

  // The stop flag is tested and the operation queued under one lock, and run takes both under the
  // same lock, so an accepted operation still runs during a stop. A refused one is answered on the
  // caller's thread, after the lock is released.
  void post(std::function<void()> op, const base::CommandReply& reply) {
    {
      std::lock_guard lock(ops_mutex_);
      if (!stopping_) {
        ops_.push_back(std::move(op));
        wake();
        return;
      }
    }
    reply(Err{std::string(kStopped)});
  }

  void wake() {
    // A wakeup sent while no poll is running makes the next poll return at once, so an operation
    // queued just before the poll does not wait out its timeout.
    if (multi_) curl_multi_wakeup(multi_.get());
  }

  // The lookup happens when the operation runs, not when it is queued, because the request may be
  // erased in between.
  template <class Fn>
  void with_request(std::uint64_t id, base::CommandReply reply, Fn fn) {
    post(
        [this, id, reply, fn]() mutable {
          auto it = requests_.find(id);
          if (it == requests_.end()) return reply(Err{"request " + std::to_string(id) + " not found"});
          fn(*it->second, std::move(reply));
        },
        reply);
  }

  // Loop thread from here on.

  void run() {
    auto last_sweep = Clock::now();
    for (;;) {
      std::vector<std::function<void()>> ops;
      bool stopping;
      {
        std::lock_guard lock(ops_mutex_);
        ops.swap(ops_);
        stopping = stopping_;
      }
      // Run without the lock, so that a reply may call back into post without a deadlock.
      for (auto& op : ops) op();
      if (stopping) break;
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      collect_finished();
      if (Clock::now() - last_sweep > std::chrono::seconds(5)) {
        sweep_idle();
        last_sweep = Clock::now();
      }
      // Sleeps until socket activity, a libcurl timer or a wakeup, for at most 1000 ms, so that
      // the idle sweep gets its turn when nothing else happens.
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    // The operations taken together with the stop flag have run above, so calls they left waiting
    // are answered here too.
    for (auto& [id, r] : requests_) {
      if (r->pending_send) r->pending_send(Err{std::string(kStopped)});
      if (r->pending_read) r->pending_read(Err{std::string(kStopped)});
      curl_multi_remove_handle(multi_.get(), r->easy.get());
    }
    requests_.clear();
  }

  // The limit also counts finished requests until they are read to the end, cancelled or swept.
  // The id is handed out once the transfer is attached and stored; a failure before that frees the
  // request again.
  void start(FetchSpec spec, base::CommandReply reply) {
    if (requests_.size() >= options_.max_open_requests) return reply(Err{"too many open HTTP requests"});
    auto r = std::make_unique<Request>();
    r->rid = next_rid_++;
    r->easy.reset(curl_easy_init());
    if (!r->easy) return reply(Err{"failed to build HTTP client"});
    r->url = std::move(spec.url);
    r->method = std::move(spec.method);
    r->headers = std::move(spec.headers);
    r->body = std::move(spec.body);
    r->connect_timeout_ms = spec.connect_timeout_ms;
    r->redirect = spec.redirect;
    r->loop = this;
    configure(*r);
    if (curl_multi_add_handle(multi_.get(), r->easy.get()) != CURLM_OK)
      return reply(Err{"failed to start HTTP request"});
    const auto rid = r->rid;
    requests_.emplace(rid, std::move(r));
    reply(json(rid));
  }

  // Applies every option from the request's current address, method, headers and body.
  void configure(Request& r) {
    CURL* h = r.easy.get();
    // A followed redirect reuses the handle, so options of the previous hop, such as a POST body,
    // must be cleared first.
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_CURLU, r.url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // A proxy's answer to CONNECT has a 200 head of its own; on_header would take it for the final
    // head of the real answer.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, r.detail.data());
    curl_easy_setopt(h, CURLOPT_PRIVATE, &r);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Loop::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Loop::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    if (r.connect_timeout_ms > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, r.connect_timeout_ms);

    base::CurlSlist list;
    // A name with nothing after the colon makes libcurl leave that header out, so an upload does
    // not wait for a "100 Continue".
    base::append_header(list, "Expect:");
    bool has_type = false;
    for (const auto& [name, value] : r.headers) {
      has_type = has_type || lower(name) == "content-type";
      base::append_header(list, value.empty() ? name + ";" : name + ": " + value);  // "Name;" sends an empty value
    }
    const bool sends_body = r.body.has_value() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    if (sends_body && !has_type) base::append_header(list, "Content-Type:");  // no form type of libcurl's own
    r.header_list = std::move(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, r.header_list.get());

    // Naming HEAD through CUSTOMREQUEST alone would leave libcurl waiting for a body that does not
    // come.
    if (r.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (r.method != "GET" || sends_body) {
      // POSTFIELDS below turns the request into a POST; the custom name restores the page's
      // method, also for a GET with a body.
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (sends_body) {
      // libcurl does not copy these bytes, so they must outlive the transfer: r.body and empty_
      // do, a local string would not. The explicit size lets a body contain NUL bytes.
      const std::string& bytes = r.body ? *r.body : empty_;
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, bytes.data());
    }
  }

  static bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  }

  // Called for each header line, those of interim answers and trailers included. What follows the
  // was_final test runs on the line that makes a head final: after a 103 and then a 200, only the
  // blank line of the 200 gets there.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& r = *static_cast<Request*>(user);
    const bool was_final = r.head.is_final();
    r.head.feed_line(std::string_view(data, size * count));
    if (was_final || !r.head.is_final()) return size * count;
    // A redirect status without Location, or any redirect in Manual mode, goes to the page as an
    // ordinary answer.
    if (is_redirect(r.head.status) && r.head.header("Location")) {
      if (r.redirect == RedirectMode::Follow) {
        r.following = true;
        return size * count;
      }
      if (r.redirect == RedirectMode::Error) {
        // Set before the abort, so that the page gets this text and not libcurl's write error.
        r.error = "redirect not allowed for " + r.head.header("Location").value_or("");
        return 0;  // ends the transfer
      }
    }
    r.head_ready = true;
    r.loop->settle_send(r);
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& r = *static_cast<Request*>(user);
    const std::size_t n = size * count;
    if (!r.head_ready) return n;  // the body of a redirect or an interim answer
    // With a limit of 100 and 90 bytes buffered, a piece of 16 pauses the transfer. An empty
    // buffer takes a piece of any size; otherwise one larger than the limit could never be
    // delivered.
    if (r.buffered > 0 && r.buffered + n > r.loop->options_.max_buffered_body) {
      r.paused = true;
      return CURL_WRITEFUNC_PAUSE;  // handed again once the page has read
    }
    r.chunks.emplace_back(data, n);
    r.buffered += n;
    r.loop->settle_read(r);
    return n;
  }

  // Header bytes are not always UTF-8; the page gets them with the odd bytes replaced.
  json response_of(Request& r) {
    json headers = json::array();
    for (const auto& [k, v] : r.head.headers)
      headers.push_back(json::array({base::utf8_lossy(k), base::utf8_lossy(v)}));
    // The address of the last hop, since configure gives the handle a new address for each
    // redirect.
    char* effective = nullptr;
    curl_easy_getinfo(r.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    return json{{"status", r.head.status},
                {"statusText", base::utf8_lossy(r.head.reason)},
                {"url", base::utf8_lossy(effective != nullptr ? effective : "")},
                {"headers", std::move(headers)},
                {"rid", r.rid}};
  }

  // Called whenever head_ready or finished may have changed. The reply is taken out before it is
  // called, so it is used once. A failure after the head arrived is left for the read to report.
  // An error answer does not erase the request.
  void settle_send(Request& r) {
    if (!r.pending_send) return;
    if (r.head_ready)
      std::exchange(r.pending_send, nullptr)(response_of(r));
    else if (r.finished)
      std::exchange(r.pending_send, nullptr)(Err{r.error.value_or("connection closed before an answer arrived")});
  }

  // Answers a waiting read when there is something to answer; true when the request is used up.
  bool settle_read(Request& r) {
    if (!r.pending_read) return false;
    // Buffered bytes go out before the end or the error. With max_chunk 10 and chunks of 6 and 7
    // bytes, one read takes 6 + 4, leaves 3 at the front and lowers buffered from 13 to 3.
    if (r.buffered > 0) {
      std::string data;
      while (!r.chunks.empty() && data.size() < options_.max_chunk) {
        std::string& front = r.chunks.front();
        std::size_t take = std::min(front.size(), options_.max_chunk - data.size());
        data.append(front, 0, take);
        if (take == front.size())
          r.chunks.pop_front();
        else
          front.erase(0, take);
      }
      r.buffered -= data.size();
      std::exchange(r.pending_read, nullptr)(json{{"data", base::base64_encode(data)}, {"done", false}});
      if (r.paused && r.buffered <= options_.max_buffered_body / 2) {
        // Cleared first, because libcurl may call on_body from inside curl_easy_pause and that
        // call may pause again. Waiting for half the limit avoids a pause and a resume around each
        // small read.
        r.paused = false;
        curl_easy_pause(r.easy.get(), CURLPAUSE_CONT);
      }
      return false;
    }
    if (!r.finished) return false;
    if (r.error)
      std::exchange(r.pending_read, nullptr)(Err{*r.error});
    else
      std::exchange(r.pending_read, nullptr)(json{{"data", ""}, {"done", true}});
    return true;
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Request* r = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
      // Copied before the handle is removed, since the removal invalidates msg.
      const CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi_.get(), msg->easy_handle);
      if (r == nullptr) continue;
      // A redirect is followed only after its own transfer has ended well, when the handle is free
      // for the next hop.
      if (code == CURLE_OK && r->following) {
        follow_redirect(*r);
        continue;
      }
      r->finished = true;
      if (code != CURLE_OK && !r->error) {
        long os_errno = 0;
        curl_easy_getinfo(r->easy.get(), CURLINFO_OS_ERRNO, &os_errno);
        char* effective = nullptr;
        curl_easy_getinfo(r->easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
        r->error =
            base::transfer_error(effective != nullptr ? effective : "", code, r->detail.data(), os_errno).render();
      }
      settle_send(*r);
      if (settle_read(*r)) erase(r->rid);
    }
  }

  // Ends a request whose transfer is no longer running. It may erase r, so callers must not touch
  // r afterwards.
  void fail(Request& r, std::string text) {
    r.finished = true;
    r.error = std::move(text);
    settle_send(r);
    if (settle_read(r)) erase(r.rid);
  }

  void follow_redirect(Request& r) {
    char* target = nullptr;
    curl_easy_getinfo(r.easy.get(), CURLINFO_REDIRECT_URL, &target);
    if (target == nullptr) return fail(r, "redirect without a usable Location");
    // The absolute address libcurl made from Location. It is copied because the handle owns the
    // text and configure resets the handle.
    std::string next = target;
    // With max_redirects at 5, the fifth redirect is followed and the sixth fails.
    if (++r.redirects > options_.max_redirects) return fail(r, "too many redirects");
    auto admitted = scope_.admit(next);
    if (!admitted) return fail(r, admitted.error());
    const long status = r.head.status;
    // A PUT answered with 303 or a POST answered with 302 continues as a GET without the body and
    // the headers describing it; 307 and 308 repeat the method and body.
    if ((status == 303 && r.method != "HEAD") || ((status == 301 || status == 302) && r.method == "POST")) {
      r.method = "GET";
      r.body.reset();
      std::erase_if(r.headers, [](const auto& h) {
        auto n = lower(h.first);
        return n == "content-type" || n == "content-encoding" || n == "content-language" || n == "content-location";
      });
    }
    // Must come before r.url is replaced below. Once dropped, the authorization header stays away,
    // even if a later hop returns to the first origin.
    if (origin_of(admitted->get()) != origin_of(r.url.get()))
      std::erase_if(r.headers, [](const auto& h) { return lower(h.first) == "authorization"; });
    r.url = std::move(*admitted);
    r.head = ResponseHead{};
    // Left set, this would make collect_finished treat the next hop's normal answer as another
    // redirect.
    r.following = false;
    configure(r);
    if (curl_multi_add_handle(multi_.get(), r.easy.get()) != CURLM_OK) fail(r, "failed to follow redirect");
  }

  // Detaches the handle before the Request frees it. For a finished transfer collect_finished has
  // done so already, and libcurl accepts the repeat.
  void erase(std::uint64_t rid) {
    auto it = requests_.find(rid);
    if (it == requests_.end()) return;
    curl_multi_remove_handle(multi_.get(), it->second->easy.get());
    requests_.erase(it);
  }

  // Drops requests that no call is waiting on. touched is set at creation and by each send or
  // read, not by arriving data. The ids are gathered first, because erasing inside the loop would
  // invalidate its iterator.
  void sweep_idle() {
    const auto now = Clock::now();
    std::vector<std::uint64_t> idle;
    for (const auto& [id, r] : requests_)
      if (!r->pending_send && !r->pending_read && now - r->touched > options_.idle_limit) idle.push_back(id);
    for (auto id : idle) erase(id);
  }

  HttpServiceOptions options_;
  // Used on calling threads by fetch and on the loop thread by follow_redirect.
  base::HttpUrlScope scope_;
  base::CurlMulti multi_;
  std::thread thread_;
  std::mutex ops_mutex_;
  std::vector<std::function<void()>> ops_;
  bool stopping_ = false;
  std::uint64_t next_rid_ = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Request>> requests_;
  const std::string empty_;
};

// The commands refer to the Loop, whose address stays fixed behind loop_, so none may run after
// this service is destroyed. fetch gets the raw arguments, because parse_fetch checks them; the
// others get a Rid that is already checked.
HttpService::HttpService(HttpServiceOptions options) : loop_(std::make_unique<Loop>(std::move(options))) {
  using base::CallerIdentity;
  using base::CommandReply;
  Loop& loop = *loop_;
  commands_.emplace("plugin:http|fetch", [&loop](const nlohmann::json& args, const CallerIdentity&,
                                                 CommandReply reply) { loop.fetch(args, std::move(reply)); });
  commands_.emplace("plugin:http|fetch_send",
                    base::reply_command<Rid>("plugin:http|fetch_send", {"rid"},
                                             [&loop](Rid rid, const CallerIdentity&, CommandReply reply) {
                                               loop.send(rid.value, std::move(reply));
                                             }));
  commands_.emplace("plugin:http|fetch_read_body",
                    base::reply_command<Rid>("plugin:http|fetch_read_body", {"rid"},
                                             [&loop](Rid rid, const CallerIdentity&, CommandReply reply) {
                                               loop.read_body(rid.value, std::move(reply));
                                             }));
  for (const bool body_only : {false, true}) {
    const std::string key = body_only ? "plugin:http|fetch_cancel_body" : "plugin:http|fetch_cancel";
    commands_.emplace(key, base::reply_command<Rid>(
                               key, {"rid"}, [&loop, body_only](Rid rid, const CallerIdentity&, CommandReply reply) {
                                 loop.cancel(rid.value, std::move(reply), body_only);
                               }));
  }
}

// Defined here because destroying loop_ needs the complete Loop type. It blocks until the loop
// thread has ended.
HttpService::~HttpService() = default;

void HttpService::register_commands(base::CommandRegistry& registry) {
  for (const auto& [key, command] : commands_) registry.add(key, command);
}

// Uses the same commands as the pages, so direct calls get the same argument checks. at throws for
// an unknown key; the callers below pass keys the constructor entered.
void HttpService::call(const std::string& key, const nlohmann::json& args, base::CommandReply reply) {
  commands_.at(key)(args, base::CallerIdentity{}, std::move(reply));
}

void HttpService::fetch(const nlohmann::json& args, base::CommandReply reply) {
  call("plugin:http|fetch", args, std::move(reply));
}
void HttpService::fetch_send(const nlohmann::json& args, base::CommandReply reply) {
  call("plugin:http|fetch_send", args, std::move(reply));
}
void HttpService::fetch_read_body(const nlohmann::json& args, base::CommandReply reply) {
  call("plugin:http|fetch_read_body", args, std::move(reply));
}
void HttpService::fetch_cancel(const nlohmann::json& args, base::CommandReply reply) {
  call("plugin:http|fetch_cancel", args, std::move(reply));
}
void HttpService::fetch_cancel_body(const nlohmann::json& args, base::CommandReply reply) {
  call("plugin:http|fetch_cancel_body", args, std::move(reply));
}

}  // namespace orv::services
