/*
 * Builds and reads 55AA and 6699 frames, with the cipher, digest and checksum calls they rest on.
 * Frame55AA takes a payload as it stands and adds a CRC or HMAC trailer, so encrypting that
 * payload with EcbEncrypt is the caller's step; Frame6699 seals its plaintext itself through
 * GcmSeal. On the way in, FindPrefix locates a frame and Parse then reads it from that first byte,
 * checking it with the same key that built it. The functions share no state and write integers
 * big-endian.
 */
#include "testing/tuya/fake_tuya_wire.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace lumora::testing::tuya_wire {

namespace {

// Each byte is widened to 32 unsigned bits before its shift; a plain byte would be promoted to
// int, where a value such as 0xAA shifted by 24 reaches the sign bit.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void Put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Frees the cipher context on each way out, including the early returns after a failed padding or
// tag check.
struct Ctx {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  ~Ctx() { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

// An MD5 digest is 16 bytes long, which is just the size of an AES-128 key, so it is used whole.
Bytes BroadcastKey() {
  static constexpr std::string_view kConstant = "yGAdlopoPVldABfn";
  Bytes out(16);
  unsigned int n = 0;
  EVP_Digest(kConstant.data(), kConstant.size(), out.data(), &n, EVP_md5(), nullptr);
  return out;
}

// PKCS#7 padding adds 1 to 16 bytes, so the output is longer than the input: 16 bytes in give 32
// out, and an empty input gives 16. The spare block in the buffer is for that.
Bytes EcbEncrypt(View key, View plain) {
  Ctx ctx;
  Bytes out(plain.size() + 16);
  int n = 0, m = 0;
  EVP_EncryptInit_ex(ctx.c, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_EncryptUpdate(ctx.c, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx.c, out.data() + n, &m);
  out.resize(static_cast<std::size_t>(n + m));
  return out;
}

std::optional<Bytes> EcbDecrypt(View key, View cipher) {
  // Padded ciphertext is whole blocks and at least one of them, so an empty input is refused along
  // with a ragged one.
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  Ctx ctx;
  Bytes out(cipher.size() + 16);
  int n = 0, m = 0;
  EVP_DecryptInit_ex(ctx.c, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_DecryptUpdate(ctx.c, out.data(), &n, cipher.data(), static_cast<int>(cipher.size()));
  // The padding is checked here. A wrong key normally fails at this point, but it can pass by
  // chance, so a result is no proof that the key was right.
  if (EVP_DecryptFinal_ex(ctx.c, out.data() + n, &m) != 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(n + m));
  return out;
}

Bytes GcmSeal(View key, View nonce, View plain, View aad) {
  Ctx ctx;
  int n = 0;
  EVP_EncryptInit_ex(ctx.c, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  // The nonce length has to be set after the cipher is chosen and before the nonce is given, which
  // is why the initialisation is split in two.
  EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_EncryptInit_ex(ctx.c, nullptr, nullptr, key.data(), nonce.data());
  // A null output pointer makes OpenSSL take the bytes as additional data: authenticated, not
  // encrypted.
  if (!aad.empty()) EVP_EncryptUpdate(ctx.c, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
  Bytes out(plain.size() + 16);
  if (!plain.empty()) {
    EVP_EncryptUpdate(ctx.c, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
  }
  EVP_EncryptFinal_ex(ctx.c, out.data() + plain.size(), &n);
  // The tag exists only after the final call. It goes straight behind the ciphertext, the layout
  // GcmOpen expects.
  EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  return out;
}

std::optional<Bytes> GcmOpen(View key, View nonce, View sealed, View aad) {
  if (sealed.size() < 16) return std::nullopt;
  const std::size_t n_plain = sealed.size() - 16;
  Ctx ctx;
  int n = 0;
  EVP_DecryptInit_ex(ctx.c, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr);
  EVP_DecryptInit_ex(ctx.c, nullptr, nullptr, key.data(), nonce.data());
  if (!aad.empty()) EVP_DecryptUpdate(ctx.c, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
  Bytes out(n_plain + 16);
  if (n_plain > 0) {
    EVP_DecryptUpdate(ctx.c, out.data(), &n, sealed.data(), static_cast<int>(n_plain));
  }
  Bytes tag(sealed.end() - 16, sealed.end());
  EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
  // The final call compares the tag, so it must be set before this. The decrypted bytes are
  // already in the buffer but are handed out only when the tag matches.
  if (EVP_DecryptFinal_ex(ctx.c, out.data() + n_plain, &n) != 1) return std::nullopt;
  out.resize(n_plain);
  return out;
}

std::array<std::uint8_t, 32> Hmac(View key, View data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(),
       &n);
  return out;
}

std::uint32_t Crc(View data) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

Bytes Random(std::size_t n) {
  Bytes out(n);
  RAND_bytes(out.data(), static_cast<int>(n));
  return out;
}

Bytes Frame55AA(std::uint32_t seq, std::uint32_t cmd, std::optional<std::uint32_t> rc, View payload,
                View mac_key) {
  const std::size_t trailer = mac_key.empty() ? 4 : 32;
  Bytes out{0x00, 0x00, 0x55, 0xAA};
  Put32(out, seq);
  Put32(out, cmd);
  // The length counts what follows the 16-byte header, including trailer and suffix. With a return
  // code, 10 payload bytes and a CRC it is 4 + 10 + 4 + 4 = 22, and the frame is 38 bytes.
  Put32(out, static_cast<std::uint32_t>((rc ? 4 : 0) + payload.size() + trailer + 4));
  if (rc) Put32(out, *rc);
  out.insert(out.end(), payload.begin(), payload.end());
  if (mac_key.empty()) {
    // Checksum and MAC cover everything from the prefix to the payload's end, so they are taken
    // before the trailer and suffix are added.
    Put32(out, Crc(out));
  } else {
    const auto mac = Hmac(mac_key, out);
    out.insert(out.end(), mac.begin(), mac.end());
  }
  out.insert(out.end(), {0x00, 0x00, 0xAA, 0x55});
  return out;
}

Bytes Frame6699(std::uint32_t seq, std::uint32_t cmd, View plain, View key, View nonce) {
  Bytes out{0x00, 0x00, 0x66, 0x99, 0x00, 0x00};
  Put32(out, seq);
  Put32(out, cmd);
  // Unlike in a 55AA frame, the suffix is not counted: 5 plaintext bytes give 12 + 5 + 16 = 33 in
  // a frame of 18 + 33 + 4 = 55 bytes. The nonce must be 12 bytes, as the 12 is fixed here and in
  // Parse.
  Put32(out, static_cast<std::uint32_t>(12 + plain.size() + 16));
  out.insert(out.end(), nonce.begin(), nonce.end());
  // The additional data includes the length field, so the header must be complete before sealing.
  const Bytes sealed = GcmSeal(key, nonce, plain, View(out.data() + 4, 14));
  out.insert(out.end(), sealed.begin(), sealed.end());
  out.insert(out.end(), {0x00, 0x00, 0x99, 0x66});
  return out;
}

long FindPrefix(View b) {
  // Adding to the index, rather than subtracting from the size, keeps inputs under four bytes from
  // wrapping around. A prefix cut off at the end of the buffer is not found until its remaining
  // bytes arrive.
  for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 &&
        ((b[i + 2] == 0x55 && b[i + 3] == 0xAA) || (b[i + 2] == 0x66 && b[i + 3] == 0x99))) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// The buffer must begin at a prefix, since one byte decides the format. A return code is not split
// off: in a 55AA frame that carries one, it is the first four payload bytes. A frame marked bad
// still has its size, so a caller can step over it.
std::optional<Parsed> Parse(View b, View key, bool& bad) {
  bad = false;
  if (b.size() < 18) return std::nullopt;
  Parsed p;
  if (b[2] == 0x55) {
    const std::uint32_t length = Be32(b.data() + 12);
    p.size = 16 + length;
    if (b.size() < p.size) return std::nullopt;
    // An empty key means a CRC trailer, so the key must be given or left out just as it was when
    // the frame was built.
    const std::size_t trailer = key.empty() ? 4 : 32;
    if (p.size < 16 + trailer + 4) {
      bad = true;
      return p;
    }
    const std::size_t body = p.size - trailer - 4;
    if (key.empty()) {
      bad = Be32(b.data() + body) != Crc(View(b.data(), body));
    } else {
      const auto mac = Hmac(key, View(b.data(), body));
      bad = std::memcmp(mac.data(), b.data() + body, 32) != 0;
    }
    p.seq = Be32(b.data() + 4);
    p.cmd = Be32(b.data() + 8);
    p.payload.assign(b.begin() + 16, b.begin() + static_cast<long>(body));
    return p;
  }
  const std::uint32_t length = Be32(b.data() + 14);
  p.size = 22 + length;
  if (b.size() < p.size) return std::nullopt;
  // The smallest sealed frame is 18 header, 12 nonce, 16 tag and 4 suffix bytes, 50 in all. At
  // that size the sealed part below is 50 - 34 = 16 bytes, a tag over empty plaintext.
  if (p.size < 50 || key.empty()) {
    bad = true;
    return p;
  }
  p.seq = Be32(b.data() + 6);
  p.cmd = Be32(b.data() + 10);
  auto plain = GcmOpen(key, View(b.data() + 18, 12), View(b.data() + 30, p.size - 34),
                       View(b.data() + 4, 14));
  if (!plain) {
    bad = true;
    return p;
  }
  p.payload = std::move(*plain);
  return p;
}

}  // namespace lumora::testing::tuya_wire
