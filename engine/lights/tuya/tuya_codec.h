// The protocol codec of one session to one light: data-point commands to encrypted frames and
// frames back to JSON text, with the session's keys, its sequence counter and the session-key
// exchange of versions 3.4 and 3.5. Not for use by several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/lights/tuya/tuya_bytes.h"
#include "engine/lights/tuya/tuya_crypto.h"
#include "engine/lights/tuya/tuya_frame_codec.h"
#include "engine/lights/tuya/tuya_version.h"

namespace lumora::tuya {

namespace TuyaCommand {
inline constexpr std::uint32_t kSessionKeyStart = 3;
inline constexpr std::uint32_t kSessionKeyAnswer = 4;
inline constexpr std::uint32_t kSessionKeyFinish = 5;
inline constexpr std::uint32_t kSet33 = 7;
inline constexpr std::uint32_t kStatus = 8;
inline constexpr std::uint32_t kHeartbeat = 9;
inline constexpr std::uint32_t kQuery33 = 10;
inline constexpr std::uint32_t kControlNew = 13;
inline constexpr std::uint32_t kQueryNew = 16;
inline constexpr std::uint32_t kRefresh = 18;
inline constexpr std::uint32_t kDiscovery = 37;
inline constexpr std::uint32_t kStream = 64;

// The commands that travel without the 15-byte version header.
bool HasNoVersionHeader(std::uint32_t command);
}  // namespace TuyaCommand

using Key16 = std::array<std::uint8_t, 16>;

class TuyaCodec {
 public:
  static constexpr std::size_t kHeaderSize = 15;

  // An argument error naming "localKey" when the key is not 16 bytes of UTF-8. No random source
  // means the system's.
  TuyaCodec(std::string_view local_key, TuyaVersion version, RandomSource random = {});
  ~TuyaCodec();
  TuyaCodec(const TuyaCodec&) = delete;
  TuyaCodec& operator=(const TuyaCodec&) = delete;

  static Key16 KeyBytes(std::string_view local_key);
  // 16 ASCII characters.
  static bool IsKey(std::optional<std::string_view> text);
  static Key16 SessionKey(TuyaVersion version, const Key16& local_key, const Key16& local_nonce,
                          const Key16& remote_nonce);

  // Raises the sequence counter and returns one whole frame.
  Bytes Encode(std::uint32_t command, ByteView payload);
  // The JSON text a frame from the light carries, or none when it carries nothing.
  std::optional<std::string> DecodeJson(const TuyaFrame& frame) const;
  // Starts a key exchange: the command 3 frame to send.
  Bytes BeginSession();
  // From the light's command 4 answer: the command 5 frame to send, or a fresh command 3 frame
  // when the derived key began with a zero byte and the exchange starts again.
  Bytes CompleteSession(const TuyaFrame& answer);

  Bytes StripHeader(ByteView bytes) const;

  TuyaVersion Version() const { return version_; }
  // The key that checks received frames: none (empty) for 3.3, the current key otherwise.
  ByteView FrameKey() const;
  bool ExchangePending() const { return pending_nonce_.has_value(); }

 private:
  Key16 local_key_;
  Key16 current_key_;
  std::optional<Key16> pending_nonce_;
  RandomSource random_;
  std::int32_t sequence_ = 0;
  TuyaVersion version_;
  std::array<std::uint8_t, kHeaderSize> header_{};
};

}  // namespace lumora::tuya
