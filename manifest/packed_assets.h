// The web build, Brotli-compressed at build time and linked into the executable as one table keyed by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/asset_serving.h"

namespace orv::manifest {

struct PackedEntry {
  std::string_view path;                 // "/index.html", exact and case-sensitive
  std::span<const std::uint8_t> brotli;  // one complete Brotli stream
  std::size_t size;                      // its decoded size, recorded when the table is generated
};

class PackedAssets final : public platform::AssetSource {
 public:
  PackedAssets(std::span<const PackedEntry> sorted_entries, std::span<const std::string_view> global_hashes)
      : entries_(sorted_entries), global_hashes_(global_hashes) {}

  // Nothing to prepare: every request decompresses its entry anew.
  void setup() const {}

  // The decompressed bytes, or nothing for an unknown key or a stream that does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override;

  // Every entry in table order, with its compressed bytes.
  std::span<const PackedEntry> iterate() const { return entries_; }

  // Script hashes a content security policy would allow: the global ones, then the page's own (none).
  std::vector<std::string> policy_hashes(std::string_view page) const;

 private:
  std::span<const PackedEntry> entries_;
  std::span<const std::string_view> global_hashes_;
};

// Decodes the stream in one call into a buffer of its recorded size. Nothing when the stream is damaged,
// followed by other bytes, or decodes to any other size.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size);

// The table generated from the web build.
const PackedAssets& packed_assets();

// The default window icon: 32 x 32 pixels, 8-bit RGBA, 4,096 bytes.
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace orv::manifest
