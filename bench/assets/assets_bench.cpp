// Decoding the packed web build: the main script bundle (the largest script under "/assets/" named "index-")
// decoded as the asset server decodes it for every request, and the whole table once.
// Reports min/median/max over the repetitions, the time per MB decoded, and the ratio against the limits
// (main bundle 1.5 ms; 3.2 ms per MB decoded). For comparison the same stream decoded through 4 KiB
// buffers into a growing buffer.
// Usage: bench_assets [repetitions, default 200]
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manifest/packed_assets.h"

namespace {

using Clock = std::chrono::steady_clock;
using orv::manifest::PackedEntry;

constexpr double kMainBundleLimitMs = 1.5;
constexpr double kPerMbLimitMs = 3.2;

struct Spread {
  double min, median, max;
};

Spread measure(int repetitions, const std::function<std::size_t()>& decode) {
  // Unmeasured first rounds: the allocator settles on reusing the large buffers, the processor on its clock.
  for (int i = 0; i < std::max(3, repetitions / 10); ++i) (void)decode();
  std::vector<double> ms;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    if (decode() == 0) std::exit((std::fprintf(stderr, "decode failed\n"), 1));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], ms.back()};
}

// The decode through 4 KiB buffers, for comparison only.
std::size_t decode_in_pieces(const PackedEntry& entry) {
  constexpr std::size_t kBuffer = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  std::vector<std::uint8_t> out;
  out.reserve(entry.brotli.size());
  std::uint8_t piece[kBuffer];
  std::size_t consumed = 0;
  for (;;) {
    std::size_t avail_in = std::min(kBuffer, entry.brotli.size() - consumed);
    const std::uint8_t* next_in = entry.brotli.data() + consumed;
    std::size_t avail_out = kBuffer;
    std::uint8_t* next_out = piece;
    const auto rc = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    consumed = static_cast<std::size_t>(next_in - entry.brotli.data());
    out.insert(out.end(), piece, next_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out.size();
    if (rc == BROTLI_DECODER_RESULT_ERROR) return 0;
  }
}

void report(const char* what, const Spread& s, std::size_t bytes, double limit_ms) {
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("%-34s min %7.3f  median %7.3f  max %7.3f ms  (%.3f ms per MB)", what, s.min, s.median, s.max,
              s.median / mb);
  if (limit_ms > 0) std::printf("  median / limit %.2f", s.median / limit_ms);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const auto& table = orv::manifest::packed_assets();
  const PackedEntry* bundle = nullptr;
  std::size_t total = 0;
  for (const auto& entry : table.iterate()) {
    total += entry.size;
    const bool main_script = entry.path.starts_with("/assets/index-") && entry.path.ends_with(".js");
    if (main_script && (bundle == nullptr || entry.size > bundle->size)) bundle = &entry;
  }
  if (bundle == nullptr) return std::fprintf(stderr, "no main script bundle in the packed table\n"), 1;

  std::printf("main bundle %.*s: %zu bytes packed, %zu decoded; %d repetitions\n",
              static_cast<int>(bundle->path.size()), bundle->path.data(), bundle->brotli.size(), bundle->size,
              repetitions);
  const double bundle_mb = static_cast<double>(bundle->size) / 1e6;
  const Spread one_call =
      measure(repetitions, [&] { return table.get(bundle->path).value_or(std::vector<std::uint8_t>{}).size(); });
  report("main bundle, one call", one_call, bundle->size, kMainBundleLimitMs);
  const Spread pieces = measure(repetitions, [&] { return decode_in_pieces(*bundle); });
  report("main bundle, 4 KiB pieces", pieces, bundle->size, 0);
  std::printf("%-34s %.2f (median in pieces / median in one call)\n", "speed-up", pieces.median / one_call.median);
  std::printf("%-34s %.2f ms per MB, limit %.1f: ratio %.2f\n", "main bundle per MB", one_call.median / bundle_mb,
              kPerMbLimitMs, one_call.median / bundle_mb / kPerMbLimitMs);

  const Spread whole = measure(std::max(1, repetitions / 10), [&] {
    std::size_t bytes = 0;
    for (const auto& entry : table.iterate())
      bytes += table.get(entry.path).value_or(std::vector<std::uint8_t>{}).size();
    return bytes;
  });
  report("whole table, one call each", whole, total, static_cast<double>(total) / 1e6 * kPerMbLimitMs);
  return 0;
}
