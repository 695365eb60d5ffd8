/*
 * Seals one named secret under a 32-byte key with OpenSSL and opens it again. seal lays out
 * version, nonce, ciphertext and tag in one buffer that OpenSSL writes into directly; open_sealed
 * works out the same offsets from the sealed length and hands out text only after the tag check
 * has passed. Both must use the same sizes and feed the name in the same way, or nothing opens.
 */
#include "native/shell/secret_box.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace orv::shell {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

Err openssl_error(std::string_view step) {
  std::string text(step);
  // ERR_get_error takes the oldest entry of this thread's queue; the rest is dropped below so that
  // it cannot turn up in a later, unrelated message.
  if (unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += " (";
    text += buffer;
    text += ")";
  }
  ERR_clear_error();
  return Err{text};
}

const unsigned char* uc(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

int len(std::size_t n) { return static_cast<int>(n); }

// Must be asked before len, which casts without a check.
bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT32_MAX) - 64; }

}  // namespace

// A plain memset just before destruction may be optimized away; OPENSSL_cleanse is not. Copies of
// a key are allowed, and each wipes its own bytes.
SecretKey::~SecretKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

Result<SecretKey> SecretKey::generate() {
  SecretKey key;
  if (RAND_bytes(key.bytes_.data(), len(kSize)) != 1) return openssl_error("no random bytes for a key");
  return key;
}

Result<SecretKey> SecretKey::from_bytes(std::string_view bytes) {
  if (bytes.size() != kSize) return Err{"key has " + std::to_string(bytes.size()) + " bytes, expected 32"};
  SecretKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  return key;
}

Result<std::vector<std::uint8_t>> seal(const SecretKey& key, std::string_view name, std::string_view plaintext) {
  if (!fits_int(name.size()) || !fits_int(plaintext.size())) return Err{"value too large"};
  // A plaintext of 5 bytes gives 1 + 12 + 5 + 16 = 34 bytes: nonce at offset 1, ciphertext at 13,
  // tag at 18.
  std::vector<std::uint8_t> out(1 + kNonceSize + plaintext.size() + kTagSize);
  out[0] = kVersion;
  unsigned char* nonce = out.data() + 1;
  unsigned char* body = nonce + kNonceSize;
  // GCM needs a new nonce for every message under one key; a repeated one breaks both secrecy and
  // authentication.
  if (RAND_bytes(nonce, len(kNonceSize)) != 1) return openssl_error("no random bytes for a nonce");

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The order is fixed: cipher, nonce length, key and nonce, then the name with a null output
  // (associated data), then the text. The tag exists only after the final call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, len(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, uc(key.bytes()), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, uc(name), len(name.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &n, uc(plaintext), len(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + n, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, len(kTagSize), body + plaintext.size()) != 1)
    return openssl_error("encryption failed");
  return out;
}

Result<std::string> open_sealed(const SecretKey& key, std::string_view name, std::span<const std::uint8_t> sealed) {
  // The minimum is 29 bytes, an empty secret; the test also keeps body_size below from wrapping
  // around.
  if (sealed.size() < 1 + kNonceSize + kTagSize) return Err{"value too short"};
  if (sealed[0] != kVersion) return Err{"unknown format version " + std::to_string(sealed[0])};
  if (!fits_int(name.size()) || !fits_int(sealed.size())) return Err{"value too large"};
  const unsigned char* nonce = sealed.data() + 1;
  const unsigned char* body = nonce + kNonceSize;
  const std::size_t body_size = sealed.size() - 1 - kNonceSize - kTagSize;
  std::string plain(body_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The tag is only read by OpenSSL, although the call takes a non-const pointer.
  auto* tag = const_cast<unsigned char*>(body + body_size);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, len(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, uc(key.bytes()), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, uc(name), len(name.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &n, body, len(body_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, len(kTagSize), tag) != 1)
    return openssl_error("decryption failed");
  // The final call compares the tag. Until it succeeds the decrypted text is unverified, so on a
  // mismatch it is wiped and not returned.
  if (EVP_DecryptFinal_ex(ctx.get(), out + n, &n) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    ERR_clear_error();
    return Err{"the value does not open with this user's key (another user's or a damaged value)"};
  }
  return plain;
}

}  // namespace orv::shell
