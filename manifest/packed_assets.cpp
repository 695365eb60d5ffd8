#include "manifest/packed_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace orv::manifest {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kBuffer = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::uint8_t in_buf[kBuffer];
  std::uint8_t out_buf[kBuffer];
  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf;

  for (;;) {
    if (avail_in == 0 && consumed < stream.size()) {
      avail_in = std::min(kBuffer, stream.size() - consumed);
      std::copy_n(stream.data() + consumed, avail_in, in_buf);
      consumed += avail_in;
      next_in = in_buf;
    }
    std::size_t avail_out = kBuffer;
    std::uint8_t* next_out = out_buf;
    auto rc = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), out_buf, next_out);
    switch (rc) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0 || consumed != stream.size()) return std::nullopt;  // trailing garbage
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size() && avail_in == 0) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
      case BROTLI_DECODER_RESULT_ERROR:
      default: return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> PackedAssets::get(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const PackedEntry& e, std::string_view key) { return e.path < key; });
  if (it == entries_.end() || it->path != path) return std::nullopt;
  return brotli_decompress(it->brotli);
}

std::vector<std::string> PackedAssets::policy_hashes(std::string_view /*page*/) const {
  return {global_hashes_.begin(), global_hashes_.end()};
}

}  // namespace orv::manifest
