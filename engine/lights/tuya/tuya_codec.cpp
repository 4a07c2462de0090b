/*
 * Turns commands into encrypted frames for three protocol versions, turns received payloads back
 * into text, and derives a session key from two exchanged nonces. Encode and DecodeJson both work
 * under current_key_, which starts as the local key and changes once an exchange completes.
 * BeginSession must come before CompleteSession, since the nonce it draws is the one the light's
 * answer has to prove. CompleteSession switches current_key_ after it has built its reply, so the
 * whole exchange travels under the local key.
 */
#include "engine/lights/tuya/tuya_codec.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_errors.h"

namespace lumora::tuya {

bool TuyaCommand::HasNoVersionHeader(std::uint32_t command) {
  static constexpr std::uint32_t kBare[] = {
      kSessionKeyStart, kSessionKeyAnswer, kSessionKeyFinish, kHeartbeat,
      kQuery33,         kQueryNew,         kRefresh,          kStream};
  return std::find(std::begin(kBare), std::end(kBare), command) != std::end(kBare);
}

namespace {

ByteView View(const Key16& k) { return ByteView(k.data(), k.size()); }

Key16 Nonce16(const RandomSource& random) {
  Key16 nonce{};
  random(std::span<std::uint8_t>(nonce.data(), nonce.size()));
  return nonce;
}

}  // namespace

TuyaCodec::TuyaCodec(std::string_view local_key, TuyaVersion version, RandomSource random)
    : local_key_(KeyBytes(local_key)),
      current_key_(local_key_),
      random_(random ? std::move(random) : RandomSource(&TuyaCrypto::SystemRandom)),
      version_(version) {
  const std::string text = TuyaVersions::Text(version);
  // Version 3.3 yields the bytes 33 2e 33; the other twelve stay zero from the member's
  // initializer.
  std::memcpy(header_.data(), text.data(), 3);
}

TuyaCodec::~TuyaCodec() {
  OPENSSL_cleanse(local_key_.data(), local_key_.size());
  OPENSSL_cleanse(current_key_.data(), current_key_.size());
}

Key16 TuyaCodec::KeyBytes(std::string_view local_key) {
  if (local_key.size() != 16) {
    throw core::ArgumentError("localKey", "A local key is 16 characters.");
  }
  Key16 key{};
  std::memcpy(key.data(), local_key.data(), 16);
  return key;
}

bool TuyaCodec::IsKey(std::optional<std::string_view> text) {
  if (!text || text->size() != 16) return false;
  return std::all_of(text->begin(), text->end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Both nonces are XORed and the result is encrypted under the local key. Version 3.5 uses GCM with
// the first 12 bytes of the local nonce and keeps the first 16 bytes of the output; the other
// branch encrypts the single 16-byte block with ECB.
Key16 TuyaCodec::SessionKey(TuyaVersion version, const Key16& local_key, const Key16& local_nonce,
                            const Key16& remote_nonce) {
  Key16 x{};
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = local_nonce[i] ^ remote_nonce[i];
  Key16 key{};
  if (version == TuyaVersion::V35) {
    const Bytes sealed =
        TuyaCrypto::GcmEncrypt(View(local_key), ByteView(local_nonce.data(), 12), View(x), {});
    std::memcpy(key.data(), sealed.data(), key.size());
  } else {
    const Bytes block = TuyaCrypto::EcbEncrypt(View(local_key), View(x), false);
    std::memcpy(key.data(), block.data(), key.size());
  }
  return key;
}

ByteView TuyaCodec::FrameKey() const {
  if (version_ == TuyaVersion::V33) return {};
  return View(current_key_);
}

Bytes TuyaCodec::Encode(std::uint32_t command, ByteView payload) {
  // The addition is done unsigned so that it wraps without signed overflow: after 2147483647 comes
  // 2147483648, stored as a negative number. The first frame carries 1.
  const std::uint32_t sequence = static_cast<std::uint32_t>(sequence_) + 1;
  sequence_ = static_cast<std::int32_t>(sequence);
  const bool header = !TuyaCommand::HasNoVersionHeader(command);
  // Here the header stays readable in front of the cipher, and the frame is packed with an empty
  // key, which matches the empty FrameKey of this version.
  if (version_ == TuyaVersion::V33) {
    Bytes body;
    const Bytes cipher = TuyaCrypto::EcbEncrypt(View(current_key_), payload, true);
    if (header) {
      body.reserve(kHeaderSize + cipher.size());
      body.insert(body.end(), header_.begin(), header_.end());
    }
    body.insert(body.end(), cipher.begin(), cipher.end());
    return TuyaFrameCodec::Pack55AA(sequence, command, body, {});
  }
  Bytes plain;
  plain.reserve((header ? kHeaderSize : 0) + payload.size());
  if (header) plain.insert(plain.end(), header_.begin(), header_.end());
  plain.insert(plain.end(), payload.begin(), payload.end());
  if (version_ == TuyaVersion::V34) {
    const Bytes cipher = TuyaCrypto::EcbEncrypt(View(current_key_), plain, true);
    return TuyaFrameCodec::Pack55AA(sequence, command, cipher, View(current_key_));
  }
  // GCM loses its protection when a nonce repeats under one key, so each frame draws its own 12
  // bytes.
  std::array<std::uint8_t, TuyaFrameCodec::kNonce> nonce{};
  random_(std::span<std::uint8_t>(nonce.data(), nonce.size()));
  return TuyaFrameCodec::Pack6699(sequence, command, plain, View(current_key_),
                                  ByteView(nonce.data(), nonce.size()));
}

Bytes TuyaCodec::StripHeader(ByteView bytes) const {
  // A bare 15-byte header gives an empty result. JSON objects start with a brace, so they are not
  // mistaken for a header.
  if (bytes.size() > 14 && std::memcmp(bytes.data(), header_.data(), 3) == 0) {
    return Bytes(bytes.begin() + kHeaderSize, bytes.end());
  }
  return Bytes(bytes.begin(), bytes.end());
}

std::optional<std::string> TuyaCodec::DecodeJson(const TuyaFrame& frame) const {
  const Bytes& payload = frame.Payload;
  if (payload.empty()) return std::nullopt;
  Bytes plain;
  if (version_ == TuyaVersion::V33) {
    Bytes cipher;
    // Padded cipher text is a multiple of 16 bytes, so an uneven length shows a header in front:
    // 15 + 16 = 31 bytes, of which the first 15 go. Even lengths pass through StripHeader unless
    // they start with the version text.
    if (payload.size() > kHeaderSize && payload.size() % TuyaCrypto::kBlock != 0) {
      cipher.assign(payload.begin() + kHeaderSize, payload.end());
    } else {
      cipher = StripHeader(payload);
    }
    if (cipher.empty()) return std::nullopt;
    plain = TuyaCrypto::EcbDecrypt(View(current_key_), cipher);
  } else if (version_ == TuyaVersion::V34) {
    plain = StripHeader(TuyaCrypto::EcbDecrypt(View(current_key_), payload));
  } else {
    plain = StripHeader(payload);
  }
  const std::string_view text = TextWithoutNuls(plain);
  if (text.empty()) return std::nullopt;
  // The view points into plain, which ends with this call, so the text is copied.
  return std::string(text);
}

Bytes TuyaCodec::BeginSession() {
  current_key_ = local_key_;
  pending_nonce_ = Nonce16(random_);
  return Encode(TuyaCommand::kSessionKeyStart, View(*pending_nonce_));
}

Bytes TuyaCodec::CompleteSession(const TuyaFrame& answer) {
  if (!pending_nonce_) throw std::logic_error("No session exchange is in progress.");
  if (answer.Command != TuyaCommand::kSessionKeyAnswer) {
    throw TuyaProtocolException("Expected the session key answer, got command " +
                                std::to_string(answer.Command) + ".");
  }
  const Bytes plain = version_ == TuyaVersion::V34
                          ? TuyaCrypto::EcbDecrypt(View(local_key_), answer.Payload)
                          : answer.Payload;
  // The answer holds the light's 16-byte nonce and then a 32-byte HMAC of ours.
  if (plain.size() < 48) throw TuyaProtocolException("Session key answer too short.");
  Key16 remote{};
  std::memcpy(remote.data(), plain.data(), remote.size());
  // A matching HMAC over our nonce shows that the light holds the same local key. A mismatch
  // leaves pending_nonce_ in place, so another answer can still be checked.
  const auto proof = TuyaCrypto::HmacSha256(View(local_key_), View(*pending_nonce_));
  if (CRYPTO_memcmp(proof.data(), plain.data() + 16, proof.size()) != 0) {
    throw TuyaWrongKeyException();
  }
  Key16 session = SessionKey(version_, local_key_, *pending_nonce_, remote);
  // About one derived key in 256 starts with zero. The caller then gets a start frame instead of a
  // finish frame, and ExchangePending stays true.
  if (session[0] == 0) {
    OPENSSL_cleanse(session.data(), session.size());
    return BeginSession();
  }
  const auto reply_proof = TuyaCrypto::HmacSha256(View(local_key_), View(remote));
  Bytes reply =
      Encode(TuyaCommand::kSessionKeyFinish, ByteView(reply_proof.data(), reply_proof.size()));
  // The switch has to follow Encode, or the finish frame would be sealed under the session key.
  current_key_ = session;
  OPENSSL_cleanse(session.data(), session.size());
  pending_nonce_.reset();
  return reply;
}

}  // namespace lumora::tuya
