/*
 * Wraps OpenSSL's AES block, CMAC and CCM operations and builds the mesh key derivations and
 * nonces on them. The derivations all end in AesCmac, while sealing and opening share CreateCcm,
 * which returns a context ready for the message length, then the associated data, then the body,
 * in that order. Arguments of the wrong size throw std::invalid_argument and refused OpenSSL
 * set-up throws std::runtime_error, but a message that does not open comes back as an empty
 * optional. Contexts are created per call, so the one object that calls share is the fetched CMAC
 * algorithm.
 */
#include "engine/net/mesh/mesh_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace lumora::mesh {
namespace {

// Lets unique_ptr release the context on every way out, including the throws between creation and
// return.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

// Cipher initialisation takes a bare pointer and reads 16 bytes from it, so a shorter view has to
// be stopped here or it would be read past its end.
void RequireKey(ByteView key) {
  if (key.size() != kKeySize) throw std::invalid_argument("key: an AES key must be 16 bytes.");
}

// Fetched once: the algorithm object is immutable and shared by every thread.
EVP_MAC* CmacAlgorithm() {
  // If the fetch fails, the static stays null, so later calls throw as well and do not fetch
  // again.
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  if (mac == nullptr) Fail("CMAC is not available");
  return mac;
}

EVP_CIPHER_CTX* NewCipher() {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  if (c == nullptr) Fail("cipher context");
  return c;
}

// The common set-up of CCM sealing and opening: key, nonce, tag length, and the lengths CCM
// needs before any data.
CipherCtx CreateCcm(ByteView key, ByteView nonce, std::size_t mic_size, bool encrypt,
                    const std::uint8_t* expected_tag) {
  // These checks come before any OpenSSL call, so a wrong size is reported as a caller error and
  // not as a failed set-up.
  RequireKey(key);
  if (nonce.size() != kNonceSize) throw std::invalid_argument("nonce must be 13 bytes.");
  if (mic_size != 4 && mic_size != 8 && mic_size != 16) {
    throw std::invalid_argument("MIC size must be 4, 8 or 16 bytes.");
  }
  CipherCtx ctx(NewCipher());
  // The order matters: the cipher is chosen first, then the nonce and tag lengths, and the key and
  // nonce last, because CCM uses both lengths when it takes the key. When sealing, expected_tag is
  // null and just the tag length is set; when opening, it points at the received MIC, which
  // OpenSSL compares during decryption.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(mic_size),
                          const_cast<std::uint8_t*>(expected_tag)) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) !=
          1) {
    Fail("AES-CCM set-up");
  }
  return ctx;
}

Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

Bytes MeshCrypto::AesCmac(ByteView key, ByteView data) {
  RequireKey(key);
  MacCtx ctx(EVP_MAC_CTX_new(CmacAlgorithm()));
  if (!ctx) Fail("CMAC context");
  // A writable array because the parameter constructor takes a non-const char pointer. The size 0
  // passed with it makes OpenSSL measure the string itself. Both arrays must outlive EVP_MAC_init,
  // which reads them.
  char cipher[] = "AES-128-CBC";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
                         OSSL_PARAM_construct_end()};
  Bytes out(16);
  std::size_t written = 0;
  if (EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out.data(), &written, out.size()) != 1 || written != 16) {
    Fail("AES-CMAC");
  }
  return out;
}

Bytes MeshCrypto::AesEncryptBlock(ByteView key, ByteView block) {
  RequireKey(key);
  if (block.size() != 16) {
    throw std::invalid_argument("AES block must be 16 bytes, got " + std::to_string(block.size()) +
                                ".");
  }
  CipherCtx ctx(NewCipher());
  // Twice the block size, since an update call may in general write up to one block more than its
  // input. With padding off, 16 bytes in give exactly 16 out and nothing is held back, so no final
  // call is needed; the spare half is cut off below.
  Bytes out(32);
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, block.data(), 16) != 1 || len != 16) {
    Fail("AES block");
  }
  out.resize(16);
  return out;
}

Bytes MeshCrypto::AesCcmEncrypt(ByteView key, ByteView nonce, ByteView plaintext,
                                ByteView associated_data, std::size_t mic_size) {
  CipherCtx ctx = CreateCcm(key, nonce, mic_size, true, nullptr);
  int len = 0;
  // CCM works the total length into its first block, so the length is announced with null buffers
  // before any associated data or plaintext.
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, nullptr, static_cast<int>(plaintext.size())) !=
      1) {
    Fail("AES-CCM length");
  }
  if (!associated_data.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, associated_data.data(),
                        static_cast<int>(associated_data.size())) != 1) {
    Fail("AES-CCM associated data");
  }
  // Ciphertext is as long as the plaintext, so the MIC starts at plaintext.size(): 10 bytes with
  // an 8-byte MIC give 18, the MIC at offsets 10 to 17.
  Bytes out(plaintext.size() + mic_size);
  // OpenSSL wants a valid pointer even for an empty message.
  std::uint8_t empty = 0;
  if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.empty() ? &empty : plaintext.data(),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(mic_size),
                          out.data() + plaintext.size()) != 1) {
    Fail("AES-CCM seal");
  }
  return out;
}

std::optional<Bytes> MeshCrypto::AesCcmDecrypt(ByteView key, ByteView nonce, ByteView sealed,
                                               ByteView associated_data, std::size_t mic_size) {
  // Too short to hold a MIC, and the subtraction below would wrap around. The key is still
  // checked, so a wrong key size throws whatever the input length.
  if (sealed.size() < mic_size) {
    RequireKey(key);
    return std::nullopt;
  }
  const std::size_t body = sealed.size() - mic_size;
  CipherCtx ctx = CreateCcm(key, nonce, mic_size, false, sealed.data() + body);
  int len = 0;
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, nullptr, static_cast<int>(body)) != 1) {
    return std::nullopt;
  }
  if (!associated_data.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, associated_data.data(),
                        static_cast<int>(associated_data.size())) != 1) {
    return std::nullopt;
  }
  // The extra byte keeps out.data() a valid pointer when the body is empty; resize drops it
  // afterwards.
  Bytes out(body + 1);
  std::uint8_t empty = 0;
  // For CCM this one call both decrypts and checks the MIC, so its result decides the outcome and
  // no final call follows. On failure the buffer is wiped, so unverified plaintext is neither
  // returned nor left in freed memory.
  if (EVP_DecryptUpdate(ctx.get(), out.data(), &len, body == 0 ? &empty : sealed.data(),
                        static_cast<int>(body)) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  out.resize(body);
  return out;
}

// The 16-byte result fits as the key of a following AesCmac, which is how K1 to K4 use it.
Bytes MeshCrypto::S1(std::string_view text) {
  const Bytes zero(16, 0);
  return AesCmac(zero, Ascii(text));
}

// The salt serves as an AES key here, so one that is not 16 bytes throws.
Bytes MeshCrypto::K1(ByteView n, ByteView salt, ByteView p) {
  const Bytes t = AesCmac(salt, n);
  return AesCmac(t, p);
}

NetworkKeys MeshCrypto::K2(ByteView net_key, ByteView p) {
  RequireKey(net_key);
  const Bytes t = AesCmac(S1("smk2"), net_key);
  // Each CMAC input starts with the previous output, then p and a counter byte; the first has no
  // previous output. With a one-byte p the inputs are 2, 18 and 18 bytes long.
  const Bytes t1 = AesCmac(t, Concat(ByteView{}, p, 0x01));
  const Bytes t2 = AesCmac(t, Concat(t1, p, 0x02));
  const Bytes t3 = AesCmac(t, Concat(t2, p, 0x03));
  return NetworkKeys{static_cast<std::uint8_t>(t1.back() & 0x7F), t2, t3};
}

Bytes MeshCrypto::K3(ByteView net_key) {
  RequireKey(net_key);
  const Bytes t = AesCmac(S1("smk3"), net_key);
  const Bytes full = AesCmac(t, Concat(Ascii("id64"), ByteView{}, 0x01));
  // Keeps the last 8 of the 16 CMAC bytes.
  return Bytes(full.end() - 8, full.end());
}

std::uint8_t MeshCrypto::K4(ByteView app_key) {
  RequireKey(app_key);
  const Bytes t = AesCmac(S1("smk4"), app_key);
  const Bytes full = AesCmac(t, Concat(Ascii("id6"), ByteView{}, 0x01));
  // Keeps the low six bits, so the result lies in 0 to 63.
  return static_cast<std::uint8_t>(full.back() & 0x3F);
}

Bytes MeshCrypto::NetworkIdentityKey(ByteView net_key) {
  RequireKey(net_key);
  return K1(net_key, S1("nkik"), Concat(Ascii("id128"), ByteView{}, 0x01));
}

Bytes MeshCrypto::Concat(ByteView a, ByteView b) {
  Bytes out;
  out.reserve(a.size() + b.size());
  out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes MeshCrypto::Concat(ByteView a, ByteView b, std::uint8_t last) {
  Bytes out = Concat(a, b);
  out.push_back(last);
  return out;
}

Bytes MeshNonce::Network(bool ctl, std::uint8_t ttl, std::uint32_t seq, std::uint16_t src,
                         std::uint32_t iv_index) {
  // Bytes 7 and 8 are not written below and stay zero. The TTL is masked to seven bits so that a
  // larger value cannot set the CTL bit that shares its byte.
  Bytes n(kNonceSize, 0);
  n[0] = 0x00;
  n[1] = static_cast<std::uint8_t>((ctl ? 0x80 : 0x00) | (ttl & 0x7F));
  WriteSeq(std::span<std::uint8_t, 3>(n.data() + 2, 3), seq);
  n[5] = static_cast<std::uint8_t>(src >> 8);
  n[6] = static_cast<std::uint8_t>(src);
  n[9] = static_cast<std::uint8_t>(iv_index >> 24);
  n[10] = static_cast<std::uint8_t>(iv_index >> 16);
  n[11] = static_cast<std::uint8_t>(iv_index >> 8);
  n[12] = static_cast<std::uint8_t>(iv_index);
  return n;
}

// Shares the network layout for the sequence number, source and IV index, then replaces the type
// byte.
Bytes MeshNonce::Proxy(std::uint32_t seq, std::uint16_t src, std::uint32_t iv_index) {
  Bytes n = Network(false, 0, seq, src, iv_index);
  n[0] = 0x03;
  n[1] = 0x00;
  return n;
}

void MeshNonce::WriteSeq(std::span<std::uint8_t, 3> destination, std::uint32_t seq) {
  destination[0] = static_cast<std::uint8_t>(seq >> 16);
  destination[1] = static_cast<std::uint8_t>(seq >> 8);
  destination[2] = static_cast<std::uint8_t>(seq);
}

std::uint32_t MeshNonce::ReadSeq(std::span<const std::uint8_t, 3> source) {
  return (static_cast<std::uint32_t>(source[0]) << 16) |
         (static_cast<std::uint32_t>(source[1]) << 8) | source[2];
}

}  // namespace lumora::mesh
