// The Encoding Standard's index tables, generated at build time from the index file of the text-encoding
// package. A pointer without a code point holds 0 (no index maps to U+0000).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::services::encoding_indexes {

// The start of a run of the gb18030 four-byte pointers that map to consecutive code points.
struct Gb18030Range {
  std::uint32_t pointer;
  char32_t code_point;
};

// The 128 code points of the bytes 0x80 to 0xFF of a single-byte encoding; empty when it is none.
std::span<const char16_t> single_byte(std::string_view encoding);
std::span<const char32_t> big5();
std::span<const char16_t> euc_kr();
std::span<const char16_t> gb18030();
std::span<const Gb18030Range> gb18030_ranges();
std::span<const char16_t> jis0208();
std::span<const char16_t> jis0212();

}  // namespace orv::services::encoding_indexes
