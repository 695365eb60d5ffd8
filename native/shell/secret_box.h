// Authenticated encryption of single secrets (AES-256-GCM).
// Sealed bytes: format version (1), nonce (12), ciphertext, tag (16). The secret's name is bound to its value as
// associated data, so a value copied under another name does not open.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/base/result.h"

namespace orv::shell {

class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;

  static Result<SecretKey> generate();
  static Result<SecretKey> from_bytes(std::string_view bytes);

  SecretKey(const SecretKey&) = default;
  SecretKey& operator=(const SecretKey&) = default;
  ~SecretKey();

  std::string_view bytes() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

 private:
  SecretKey() = default;
  std::array<unsigned char, kSize> bytes_{};
};

Result<std::vector<std::uint8_t>> seal(const SecretKey& key, std::string_view name, std::string_view plaintext);
Result<std::string> open_sealed(const SecretKey& key, std::string_view name, std::span<const std::uint8_t> sealed);

}  // namespace orv::shell
