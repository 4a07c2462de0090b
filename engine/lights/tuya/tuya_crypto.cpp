/*
 * Turns OpenSSL and zlib calls into value-returning functions whose failures surface as C++
 * errors. An AES call checks its key, takes a fresh context that frees itself, and feeds it
 * through one of two shared helpers. The ECB helper works on whole blocks with OpenSSL's own
 * padding off, so the padding is added and removed here; the GCM helper only prepares the context,
 * and the tag travels behind the ciphertext. The fetched algorithm handles are the only state that
 * outlives a call.
 */
#include "engine/lights/tuya/tuya_crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_errors.h"

namespace lumora::tuya {

namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Fetched once: an implicit fetch on every call costs more than the block work of a frame.
const EVP_CIPHER* Ecb() {
  // A function-local static is initialised once even when threads race here, and the handle is
  // then kept for the life of the process.
  static const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  return cipher;
}
const EVP_CIPHER* Gcm() {
  static const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
  return cipher;
}
const EVP_MD* Md5Digest() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}
const EVP_MD* Sha256() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

void CheckKey(ByteView key) {
  // OpenSSL takes the key as a bare pointer and reads 16 bytes from it, so the length has to be
  // checked before any context sees it.
  if (key.size() != 16) throw core::ArgumentError("key", "An AES-128 key is 16 bytes.");
}

Ctx NewCtx() {
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) Fail("The cipher context could not be made.");
  return ctx;
}

// Both directions of the block loop over whole blocks, padding handled by the caller.
Bytes EcbBlocks(ByteView key, ByteView data, bool encrypt) {
  Bytes out(data.size());
  if (data.empty()) return out;
  Ctx ctx = NewCtx();
  if (EVP_CipherInit_ex(ctx.get(), Ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    Fail("AES-ECB could not be set up.");
  }
  int n = 0;
  // With padding off, Update writes every whole block at once, even the last one when decrypting,
  // so no Final call is needed and n must equal the input size.
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) !=
          1 ||
      static_cast<std::size_t>(n) != data.size()) {
    Fail("AES-ECB failed.");
  }
  return out;
}

Ctx GcmCtx(ByteView key, ByteView iv, bool encrypt) {
  Ctx ctx = NewCtx();
  // The order matters: the cipher is chosen first, then the IV length, which is 12 unless set, and
  // only then are the key and IV read.
  if (EVP_CipherInit_ex(ctx.get(), Gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    Fail("AES-GCM could not be set up.");
  }
  return ctx;
}

}  // namespace

Bytes TuyaCrypto::Pad(ByteView plain) {
  // The result is never 0: 5 bytes gain 11 bytes of value 11, and 16 bytes gain a whole block of
  // 16, so the last byte always names a count.
  const std::size_t pad = kBlock - plain.size() % kBlock;
  Bytes out(plain.begin(), plain.end());
  out.insert(out.end(), pad, static_cast<std::uint8_t>(pad));
  return out;
}

Bytes TuyaCrypto::EcbEncrypt(ByteView key, ByteView plain, bool pad) {
  CheckKey(key);
  if (pad) return EcbBlocks(key, Pad(plain), true);
  // Empty input passes this test and encrypts to empty output.
  if (plain.size() % kBlock != 0) {
    throw core::ArgumentError("plain", "Unpadded input must be whole blocks.");
  }
  return EcbBlocks(key, plain, true);
}

Bytes TuyaCrypto::EcbDecrypt(ByteView key, ByteView data) {
  CheckKey(key);
  if (data.empty() || data.size() % kBlock != 0) {
    throw TuyaProtocolException("Ciphertext of " + std::to_string(data.size()) +
                                " bytes is not whole blocks.");
  }
  Bytes out = EcbBlocks(key, data, false);
  const std::uint8_t pad = out.back();
  // The range check also keeps the resize from underflowing, since at least 16 bytes are held. A
  // 16-byte result ending in 11 leaves 5.
  if (pad < 1 || pad > kBlock) throw TuyaProtocolException("Bad padding: wrong key?");
  out.resize(out.size() - pad);
  return out;
}

Bytes TuyaCrypto::GcmEncrypt(ByteView key, ByteView iv, ByteView plain, ByteView aad) {
  CheckKey(key);
  Ctx ctx = GcmCtx(key, iv, true);
  int n = 0;
  // A null output pointer marks the bytes as authenticated only; they must go in before any
  // plaintext.
  if (!aad.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())) != 1) {
    Fail("AES-GCM failed.");
  }
  // GCM ciphertext is as long as its plaintext, so the tag starts at plain.size().
  Bytes out(plain.size() + kTag);
  if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), out.data(), &n, plain.data(),
                                          static_cast<int>(plain.size())) != 1) {
    Fail("AES-GCM failed.");
  }
  int tail = 0;
  // Final writes no bytes in GCM but completes the tag, which can be read only afterwards.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + plain.size(), &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + plain.size()) != 1) {
    Fail("AES-GCM failed.");
  }
  return out;
}

std::optional<Bytes> TuyaCrypto::GcmDecrypt(ByteView key, ByteView iv, ByteView cipher_and_tag,
                                            ByteView aad) {
  CheckKey(key);
  if (cipher_and_tag.size() < kTag) return std::nullopt;
  // 20 bytes of input are 4 of ciphertext and 16 of tag.
  const std::size_t n_plain = cipher_and_tag.size() - kTag;
  Ctx ctx = GcmCtx(key, iv, false);
  int n = 0;
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  // This holds unauthenticated plaintext until Final succeeds; the early returns discard it.
  Bytes out(n_plain);
  if (n_plain > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &n, cipher_and_tag.data(),
                                       static_cast<int>(n_plain)) != 1) {
    return std::nullopt;
  }
  std::uint8_t tag[kTag];
  std::copy(cipher_and_tag.begin() + static_cast<std::ptrdiff_t>(n_plain), cipher_and_tag.end(),
            tag);
  // Final compares against this tag, so it must be set first.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) != 1) return std::nullopt;
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + n_plain, &tail) != 1) return std::nullopt;
  return out;
}

std::array<std::uint8_t, 32> TuyaCrypto::HmacSha256(ByteView key, ByteView data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int n = 0;
  // An empty view may carry a null pointer; this gives HMAC a valid address with a length of 0.
  static const std::uint8_t kNoKey = 0;
  if (HMAC(Sha256(), key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()), data.data(),
           data.size(), out.data(), &n) == nullptr ||
      n != out.size()) {
    Fail("HMAC-SHA256 failed.");
  }
  return out;
}

std::array<std::uint8_t, 16> TuyaCrypto::Md5(ByteView data) {
  std::array<std::uint8_t, 16> out{};
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &n, Md5Digest(), nullptr) != 1 ||
      n != out.size()) {
    Fail("MD5 failed.");
  }
  return out;
}

std::uint32_t TuyaCrypto::Crc32(ByteView data) {
  // The inner call yields zlib's starting value; crc32_z takes a size_t length, so large input is
  // not cut to 32 bits.
  return static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data.data(), data.size()));
}

void TuyaCrypto::SystemRandom(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  // Anything but 1 means the bytes must not be used, hence the throw.
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    Fail("The system's random source failed.");
  }
}

}  // namespace lumora::tuya
