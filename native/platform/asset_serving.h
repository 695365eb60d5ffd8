// How the desktop host answers a request under its local origin from the packed web build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
};

struct ServedAsset {
  std::string path;          // the table key that answered
  std::string content_type;  // what the web view needs to accept the kind (module scripts must be JavaScript)
  std::vector<std::uint8_t> bytes;
};

// The request path without query or fragment and with one trailing "/" dropped.
std::string normalize_asset_path(std::string_view request_path);

// Content type by file name; unknown kinds are octet streams.
std::string content_type_for(std::string_view path);

// Tries the path, path + ".html", path + "/index.html", then the main page. Nothing only when even the
// main page is missing.
std::optional<ServedAsset> serve_asset(const AssetSource& source, std::string_view request_path);

}  // namespace orv::platform
