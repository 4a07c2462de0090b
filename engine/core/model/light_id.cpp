/*
 * Checks ids against a small ASCII alphabet and replaces those that fail with a short SHA-256
 * prefix.
 */
#include "engine/core/model/light_id.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace lumora::core {

bool LightId::IsKeySafe(std::string_view id) {
  if (id.empty() || id.size() > kMaxLength) return false;
  for (char c : id) {
    // Explicit ranges keep the test independent of the locale and reject the bytes of non-ASCII
    // characters.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string LightId::Hash(std::string_view id) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(id.data(), id.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length < 8) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(16);
  // High half first: byte 0xba becomes "ba".
  for (std::size_t i = 0; i < 8; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string LightId::Safe(std::string_view id) {
  if (IsKeySafe(id)) return std::string(id);
  // The result has 17 characters, all within the key-safe alphabet.
  return "h" + Hash(id);
}

}  // namespace lumora::core
