/*
 * Maps a request path to a packed asset and its content type. serve_asset cleans the path, asks
 * the source for up to four keys and takes the type from the key that answered, not from the
 * request, so a route that falls back to the main page is sent as HTML.
 */
#include "native/platform/asset_serving.h"

#include <array>
#include <utility>

namespace orv::platform {

std::string normalize_asset_path(std::string_view request_path) {
  // The query goes first, so that "/docs/?a=1" also loses its slash and becomes "/docs". A plain
  // "/" becomes empty and is answered through "/index.html".
  if (auto cut = request_path.find_first_of("?#"); cut != std::string_view::npos)
    request_path = request_path.substr(0, cut);
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  return std::string(request_path);
}

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& [ext, type] : kTypes)
    if (name.size() > ext.size() && name.ends_with(ext)) return std::string(type);
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetSource& source, std::string_view request_path) {
  const std::string path = normalize_asset_path(request_path);
  // "/about" tries "/about", "/about.html", "/about/index.html" and "/index.html" in that order.
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    if (auto bytes = source.get(candidate))
      return ServedAsset{candidate, content_type_for(candidate), std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace orv::platform
