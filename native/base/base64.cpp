/*
 * Converts between bytes and base64 through tables built at compile time. Encoding takes six bytes
 * per step, then three, then the one or two left. Decoding checks symbols, length and padding
 * before it collects any bits, so the collecting loop looks symbols up without testing them.
 */
#include "native/base/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace orv::base {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr auto kDecode = make_decode_table();

// The alphabet's characters for every 12-bit value, as pairs: three bytes take two lookups instead of four.
constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
  std::array<std::array<char, 2>, 4096> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return table;
}
constexpr auto kPairs = make_pair_table();

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string symbol_fault(std::string_view what, std::uint8_t symbol, std::size_t offset) {
  return std::string(what) + " " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

// Terminal output crosses the bridge through here, 8 KiB at a time: written straight into a text of its
// final size, six bytes per step from one eight-byte load where the input allows.
std::string base64_encode(std::string_view bytes) {
  // Rounds up to whole groups, so 4 bytes take 8 characters. The '=' fill is the padding: the tail
  // below overwrites only the places that carry data.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  std::size_t i = 0;
  // Each step loads 8 bytes but consumes 6, so the bound guards the load: 8 bytes give one step
  // and leave 2, while 7 bytes give none.
  for (; i + 8 <= bytes.size(); i += 6) {
    std::uint64_t n = 0;
    std::memcpy(&n, in + i, 8);
    if constexpr (std::endian::native == std::endian::little) n = __builtin_bswap64(n);  // first byte on top
    // The four 12-bit groups start at bits 52, 40, 28 and 16. The low 16 bits are two bytes that
    // are read again later.
    std::memcpy(o, kPairs[n >> 52].data(), 2);
    std::memcpy(o + 2, kPairs[(n >> 40) & 0xFFF].data(), 2);
    std::memcpy(o + 4, kPairs[(n >> 28) & 0xFFF].data(), 2);
    std::memcpy(o + 6, kPairs[(n >> 16) & 0xFFF].data(), 2);
    o += 8;
  }
  for (; i < whole; i += 3) {
    const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(o, kPairs[n >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[n & 0xFFF].data(), 2);
    o += 4;
  }
  if (const std::size_t rest = bytes.size() - whole; rest > 0) {
    // Missing bytes count as zero bits: the single byte 0x4D gives symbols 19 and 16, hence
    // "TQ==".
    const std::uint32_t n = (std::uint32_t{in[whole]} << 16) | (rest == 2 ? std::uint32_t{in[whole + 1]} << 8 : 0);
    o[0] = kAlphabet[n >> 18];
    o[1] = kAlphabet[(n >> 12) & 63];
    if (rest == 2) o[2] = kAlphabet[(n >> 6) & 63];
  }
  return out;
}

Result<std::string> base64_decode(std::string_view input, Base64Decoding mode) {
  std::string compact;
  if (mode == Base64Decoding::Lenient) {
    compact.reserve(input.size());
    for (char c : input)
      if (!is_ascii_space(c)) compact += c;
    // `input` now views `compact`, which is declared outside this block so that it outlives the
    // view.
    input = compact;
  }
  // Offsets in errors count in the text as given to the strict form, in the compacted text otherwise.
  const std::string_view text = input;
  // At most two '=' count as padding. In "A===" the first '=' falls among the symbols and is
  // refused at offset 1.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::size_t symbols = text.size() - padding;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (i < symbols ? kDecode[c] == kInvalid : c != '=') return Err{symbol_fault("Invalid symbol", c, i)};
  }
  // One symbol beyond whole groups holds 6 bits, too few for a byte.
  if (symbols % 4 == 1) return Err{"Invalid input length"};
  // Applies to the lenient form too: it also needs its padding.
  if (text.size() % 4 != 0) return Err{"Invalid padding"};

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // Old bits are not cleared but shift out at the top; only the low `bit_count` bits are still
    // pending.
    bits = (bits << 6) | kDecode[static_cast<std::uint8_t>(text[i])];
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  // "QQ==" and "QR==" both decode to "A", but R leaves 0001 in the four unused bits, so the strict
  // form refuses it.
  if (mode == Base64Decoding::Strict && bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0) {
    const std::size_t last = symbols - 1;
    return Err{symbol_fault("Invalid last symbol", static_cast<std::uint8_t>(text[last]), last)};
  }
  return out;
}

}  // namespace orv::base
