// One HTTP request to the local engine on 127.0.0.1, made from the native side to explain a failure the page
// could not: the answer is "HTTP {status} {reason}\n{first 1200 characters of the body}", or an error text
// with every cause. Only ever 127.0.0.1, never through a proxy, never following a redirect.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "native/base/result.h"
#include "native/services/text_decoding.h"

namespace orv::services {

struct DiagnoseRequest {
  std::uint16_t port = 0;
  std::string path;                 // path and query; must begin with "/"
  std::string method;               // GET, POST, PUT, PATCH or DELETE in any letter case
  std::optional<std::string> body;  // sent as application/json when present, even when empty
};

struct DiagnoseLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{30'000};
};

inline constexpr std::size_t kDiagnoseBodyChars = 1200;

// Blocking; run it off the main thread. A raised stop token ends the transfer early.
Result<std::string> diagnose_http(const DiagnoseRequest& request, const DiagnoseLimits& limits = {},
                                  std::stop_token stop = {});

}  // namespace orv::services
