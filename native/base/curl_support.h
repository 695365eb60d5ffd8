// libcurl helpers shared by the HTTP diagnosis and the pages' HTTP service: handles with owners, one-time
// library set-up, readable error chains and reason phrases.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv::base {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Sets the library up once per process; safe to call from any thread.
void ensure_curl_initialized();

// Appends one header line ("Name: value") to a list, keeping ownership in the holder.
void append_header(CurlSlist& list, const std::string& line);

// An error with its causes, outermost first, written as the text, then "\n  Caused by: {}" per cause.
struct ErrorChain {
  std::string text;
  std::vector<std::string> causes;

  std::string render() const;
};

// The chain of a failed transfer: the request, libcurl's verdict, its detail and the operating system's error.
ErrorChain transfer_error(std::string_view url, CURLcode code, const char* detail, long os_errno);

// The standard reason phrase of a status ("Not Found"); "<unknown status code>" when it has none.
std::string_view reason_phrase(long status);

}  // namespace orv::base
