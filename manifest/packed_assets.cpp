/*
 * Finds a path in the packed table by binary search and decodes its stream into a fresh buffer on
 * each call. The search depends on the entries being sorted by path in byte order.
 */
#include "manifest/packed_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace orv::manifest {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out(size);
  std::size_t avail_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_out = out.size();
  std::uint8_t* next_out = out.data();
  // The whole stream into the whole buffer: success leaves neither input nor room over.
  const auto rc = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
  // A stream that decodes to more than `size` or is cut short does not report success. The two
  // counts catch the rest: bytes after the stream and a result shorter than `size`.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0 || avail_out != 0) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> PackedAssets::get(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const PackedEntry& e, std::string_view key) { return e.path < key; });
  // The search gives the first entry not below the key, which for an unknown path is a neighbour
  // or the end.
  if (it == entries_.end() || it->path != path) return std::nullopt;
  return brotli_decompress(it->brotli, it->size);
}

std::vector<std::string> PackedAssets::policy_hashes(std::string_view /*page*/) const {
  return {global_hashes_.begin(), global_hashes_.end()};
}

}  // namespace orv::manifest
