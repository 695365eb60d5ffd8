#include "native/services/http_diagnose.h"

#include <array>
#include <string_view>

#include "native/base/curl_support.h"
#include "native/base/text.h"
#include "native/base/url_scope.h"
#include "native/services/http_head.h"

namespace orv::services {
namespace {

// Enough for 1200 characters in any encoding with room to spare; the rest of a large body is not read.
constexpr std::size_t kBodyByteCap = 1 << 20;

constexpr std::array<std::string_view, 5> kMethods = {"GET", "POST", "PUT", "PATCH", "DELETE"};

struct Transfer {
  ResponseHead head;
  std::string body;
  bool body_capped = false;
  std::stop_token stop;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->head.feed_line(std::string_view(data, size * count));
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (!t->head.is_final()) return n;
  std::size_t room = kBodyByteCap - t->body.size();
  if (n > room) {
    t->body.append(data, room);
    t->body_capped = true;
    return 0;  // stops the transfer; what was read is kept
  }
  t->body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Err chain_error(std::string text, std::string cause) {
  return Err{base::ErrorChain{std::move(text), {std::move(cause)}}.render()};
}

}  // namespace

Result<std::string> diagnose_http(const DiagnoseRequest& request, const DiagnoseLimits& limits, std::stop_token stop) {
  if (!request.path.starts_with("/")) return Err{"path must start with /"};
  const std::string url = "http://127.0.0.1:" + std::to_string(request.port) + request.path;
  // Only the engine on loopback, checked as the HTTP service checks: a control character in the path (a NUL
  // would end the address the parser sees) is refused with the scope's text.
  static const base::HttpUrlScope kLoopback({"http://127.0.0.1:*/*"});
  if (auto admitted = kLoopback.admit(url); !admitted.ok()) return Err{admitted.error()};

  base::ensure_curl_initialized();
  base::CurlEasy easy(curl_easy_init());
  if (!easy) return chain_error("failed to build HTTP client", "libcurl could not create a transfer handle");

  const std::string method = upper(request.method);
  bool known = false;
  for (auto m : kMethods) known = known || m == method;
  if (!known) return Err{"unsupported HTTP method: " + request.method};

  // The request goes to exactly the host and port that were checked: the URL is parsed once and that parse is
  // what the transfer uses.
  base::CurlUrl parsed(curl_url());
  if (!parsed) return chain_error("failed to build HTTP client", "libcurl could not create a URL handle");
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
    return chain_error("builder error for url (" + url + ")", curl_url_strerror(rc));
  {
    char* host = nullptr;
    char* port = nullptr;
    bool same = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                curl_url_get(parsed.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK &&
                std::string_view(host) == "127.0.0.1" && std::string_view(port) == std::to_string(request.port);
    curl_free(host);
    curl_free(port);
    if (!same) return chain_error("builder error for url (" + url + ")", "the address does not name 127.0.0.1");
  }

  Transfer transfer;
  transfer.stop = stop;
  std::array<char, CURL_ERROR_SIZE> detail{};
  base::CurlSlist headers;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail.data());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  if (method != "GET" || request.body) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  base::append_header(headers, "Expect:");
  if (request.body) {
    base::append_header(headers, "Content-Type: application/json");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  CURLcode rc = curl_easy_perform(h);
  if (!transfer.head.is_final()) {
    long os_errno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
    return Err{base::transfer_error(url, rc, detail.data(), os_errno).render()};
  }
  // The head arrived: a body that failed or timed out part-way reads as empty, a capped one as what was read.
  std::string_view bytes =
      rc == CURLE_OK || transfer.body_capped ? std::string_view(transfer.body) : std::string_view();
  std::string text =
      decode_text(bytes, charset_of_content_type(transfer.head.header("Content-Type").value_or("")).value_or(""));
  return "HTTP " + std::to_string(transfer.head.status) + " " + std::string(base::reason_phrase(transfer.head.status)) +
         "\n" + std::string(base::utf8_prefix(text, kDiagnoseBodyChars));
}

}  // namespace orv::services
