/*
 * Builds address patterns from configuration and checks addresses against them. The free functions
 * produce pattern strings, the HttpUrlScope constructor splits such strings into four parts once,
 * and admit parses an address with libcurl and compares it part by part until one pattern matches.
 * Schemes and hosts are lowered on both sides, because the comparison is by exact characters. An
 * admitted address is handed back as the parsed handle, owned by the caller, so it need not be
 * parsed again.
 */
#include "native/base/url_scope.h"

#include <algorithm>
#include <optional>

#include "native/base/glob.h"

namespace orv::base {
namespace {

// Changes only ASCII letters, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Nothing means the part is absent or could not be read, so callers also use this as a presence
// test. libcurl allocates the text, which is copied and then released with curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string out = value;
  curl_free(value);
  return out;
}

}  // namespace

// The "*" port also matches an empty one, so the two local patterns admit the default port too;
// the provider pattern admits only the default.
std::vector<std::string> default_http_url_patterns(std::string_view ai_api_host) {
  return {"http://127.0.0.1:*/*", "http://localhost:*/*", "https://" + std::string(ai_api_host) + "/*"};
}

std::optional<std::string> ai_provider_origin_pattern(std::string_view origin) {
  // Stricter than admit: a space is refused here as well.
  if (std::ranges::any_of(origin, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }))
    return std::nullopt;
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(origin).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  // An origin and nothing more: what follows the host would only make the pattern wider or the text ambiguous.
  for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    if (url_part(parsed.get(), part)) return std::nullopt;
  }
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  auto path = url_part(parsed.get(), CURLUPART_PATH);
  // A "*" in the host would turn into a wildcard once it stands in the pattern.
  if (!scheme || !host || host->empty() || host->find('*') != std::string::npos) return std::nullopt;
  // libcurl reports "/" for an address without a path, so that value counts as no path.
  if (path && *path != "/" && !path->empty()) return std::nullopt;
  const std::string h = lower(*host);
  const bool loopback = h == "127.0.0.1" || h == "localhost" || h == "[::1]";
  // The user's key travels to this origin: in clear only to this machine.
  if (!(*scheme == "https" || (*scheme == "http" && loopback))) return std::nullopt;
  // A port that equals the scheme's default is left out, so an https origin written with 443 gives
  // a pattern without a port. admit reads ports with the same flag, so both sides agree.
  auto port = url_part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  return *scheme + "://" + h + (port ? ":" + *port : std::string()) + "/*";
}

std::vector<std::string> page_http_url_patterns(const PageHttpScope& scope) {
  std::vector<std::string> out;
  if (scope.engine_port != 0) {
    const std::string port = std::to_string(scope.engine_port);
    out.push_back("http://127.0.0.1:" + port + "/*");
    out.push_back("http://localhost:" + port + "/*");
  }
  if (!scope.ai_api_origin.empty()) {
    // A refused origin adds nothing and does not fall back to ai_api_host.
    if (auto pattern = ai_provider_origin_pattern(scope.ai_api_origin)) out.push_back(std::move(*pattern));
  } else if (!scope.ai_api_host.empty()) {
    out.push_back("https://" + scope.ai_api_host + "/*");
  }
  for (const auto& origin : scope.origins) {
    CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, origin.c_str(), 0) != CURLUE_OK) continue;
    auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
    auto host = url_part(parsed.get(), CURLUPART_HOST);
    if (!scheme || !host || (*scheme != "http" && *scheme != "https")) continue;
    if (host->find('*') != std::string::npos) continue;  // a pattern character, never part of an origin
    auto port = url_part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    out.push_back(*scheme + "://" + lower(*host) + (port ? ":" + *port : std::string()) + "/*");
  }
  return out;
}

HttpUrlScope::HttpUrlScope(std::vector<std::string> patterns) {
  for (const auto& text : patterns) {
    std::string_view rest = text;
    auto sep = rest.find("://");
    if (sep == std::string_view::npos) continue;
    Pattern p;
    p.scheme = lower(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // Without a slash the whole rest is the authority and any path is admitted.
    p.path = slash == std::string_view::npos ? "/*" : std::string(rest.substr(slash));
    auto colon = authority.rfind(':');
    // A colon with a "]" after it lies inside an IPv6 literal: "[::1]" stays whole as the host,
    // while "[::1]:8080" is split at its last colon.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
      p.port = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
    p.host = lower(authority);
    patterns_.push_back(std::move(p));
  }
}

Result<CurlUrl> HttpUrlScope::admit(std::string_view url) const {
  Err refused{"url not allowed on the configured scope: " + std::string(url)};
  // The parser reads a C string, so a NUL would hide what follows it from the check; other control characters
  // are never part of an address that a page means to reach.
  if (std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return refused;
  CurlUrl parsed(curl_url());
  if (!parsed) return refused;
  if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return refused;
  // Credentials in the address are never needed here and would only hide where the request goes.
  if (url_part(parsed.get(), CURLUPART_USER) || url_part(parsed.get(), CURLUPART_PASSWORD)) return refused;
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  auto path = url_part(parsed.get(), CURLUPART_PATH);
  if (!scheme || !host || !path) return refused;
  // The default port becomes an empty text, which is what a pattern without a port holds and
  // matches.
  std::string port = url_part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).value_or("");
  const std::string s = lower(*scheme), h = lower(*host);
  for (const auto& p : patterns_) {
    // One pattern must match in all four parts; the query and fragment take no part in the
    // decision.
    if (p.scheme == s && glob_match(p.host, h) && glob_match(p.port, port) && glob_match(p.path, *path)) return parsed;
  }
  return refused;
}

}  // namespace orv::base
