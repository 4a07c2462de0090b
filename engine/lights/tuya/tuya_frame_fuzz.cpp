// libFuzzer target for the frames a Tuya light sends over TCP, as the session reads them: the
// byte stream cut by the frame buffer, each frame unpacked under the session's frame key, its
// JSON decrypted and its data points read. The first byte picks the version (3.3, 3.4, 3.5),
// whether a session-key exchange runs first (3.4 and 3.5), and whether the rest is raw stream
// bytes (bit 7: the checks themselves) or messages that are framed, encrypted and signed here
// under the fixed local key the way the light does, so the fuzzer reaches what lies past them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/lights/tuya/tuya_codec.h"
#include "engine/lights/tuya/tuya_commands.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_frame_buffer.h"
#include "engine/lights/tuya/tuya_frame_codec.h"
#include "engine/lights/tuya/tuya_light_schema.h"
#include "testing/fuzz/fuzz_kit.h"
#include "testing/tuya/fake_tuya_wire.h"

namespace {

using namespace lumora::tuya;
namespace wire = lumora::testing::tuya_wire;
using lumora::fuzz::FuzzInput;

constexpr char kLocalKey[] = "0123456789abcdef";
constexpr std::array<TuyaVersion, 3> kVersions = {TuyaVersion::V33, TuyaVersion::V34,
                                                  TuyaVersion::V35};
// The commands a light answers with; the index is taken from the input.
constexpr std::array<std::uint32_t, 8> kCommands = {8, 7, 10, 16, 13, 9, 18, 64};

void FixedRandom(std::span<std::uint8_t> out) {
  for (auto& b : out) b = 0x11;
}

bool NoHeader(std::uint32_t cmd) { return TuyaCommand::HasNoVersionHeader(cmd); }

Bytes Header(TuyaVersion v) {
  Bytes h(TuyaCodec::kHeaderSize, 0);
  const std::string text = TuyaVersions::Text(v);
  std::copy(text.begin(), text.end(), h.begin());
  return h;
}

// One frame as the light writes it (see the fake light): header, encryption, trailer or seal.
Bytes LightFrame(TuyaVersion v, wire::View key, std::uint32_t seq, std::uint32_t cmd,
                 std::uint32_t rc, const std::string& text, bool header) {
  Bytes body;
  if (!text.empty()) {
    Bytes plain;
    if (header && v != TuyaVersion::V33) plain = Header(v);
    plain.insert(plain.end(), text.begin(), text.end());
    if (v == TuyaVersion::V35) {
      body = plain;
    } else {
      body = wire::EcbEncrypt(key, plain);
      if (header && v == TuyaVersion::V33) {
        Bytes h = Header(v);
        h.insert(h.end(), body.begin(), body.end());
        body = std::move(h);
      }
    }
  }
  if (v == TuyaVersion::V35) {
    Bytes plain;
    for (int shift = 24; shift >= 0; shift -= 8)
      plain.push_back(static_cast<std::uint8_t>(rc >> shift));
    plain.insert(plain.end(), body.begin(), body.end());
    const std::array<std::uint8_t, 12> nonce{};
    return wire::Frame6699(seq, cmd, plain, key, nonce);
  }
  return wire::Frame55AA(seq, cmd, rc, body, v == TuyaVersion::V34 ? key : wire::View{});
}

void ReadFrame(TuyaCodec& codec, const Bytes& raw) {
  try {
    const TuyaFrame frame = TuyaFrameCodec::Unpack(raw, codec.FrameKey(), true);
    (void)frame.ToString();
    const std::optional<std::string> text = codec.DecodeJson(frame);
    (void)TuyaCommands::IsDevice22Refusal(text);
    if (const auto dps = TuyaCommands::ParseDps(text)) (void)TuyaLightSchema::Detect(*dps);
  } catch (const TuyaProtocolException&) {
  }
}

// The session's read loop: fills the buffer in pieces of `step` bytes and takes whole frames.
void ReadStream(TuyaCodec& codec, const Bytes& stream, std::size_t step) {
  TuyaFrameBuffer buffer;
  std::size_t at = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    try {
      if (const std::optional<Bytes> frame = buffer.TryTakeFrame()) {
        ReadFrame(codec, *frame);
        continue;
      }
    } catch (const TuyaProtocolException&) {
      continue;
    }
    if (at == stream.size()) return;
    const auto free = buffer.Free();
    const std::size_t n = std::min({free.size(), step, stream.size() - at});
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, free.begin());
    buffer.Commit(n);
    at += n;
  }
  lumora::fuzz::Check(false);  // the buffer must make progress
}

// Answers the codec's command 3 as the light does; the remote nonce comes from the input.
void Exchange(TuyaCodec& codec, FuzzInput& in, bool raw) {
  (void)codec.BeginSession();
  Bytes answer;
  const wire::View local = wire::Of(kLocalKey);
  if (raw) {
    answer = in.Piece();
  } else {
    Bytes body = in.Bytes(16);
    body.resize(16);
    Bytes nonce(16, 0x11);
    const auto proof = wire::Hmac(local, nonce);
    body.insert(body.end(), proof.begin(), proof.end());
    if (codec.Version() == TuyaVersion::V34) body = wire::EcbEncrypt(local, body);
    if (codec.Version() == TuyaVersion::V35) {
      Bytes plain(4, 0);
      plain.insert(plain.end(), body.begin(), body.end());
      const std::array<std::uint8_t, 12> iv{};
      answer = wire::Frame6699(1, TuyaCommand::kSessionKeyAnswer, plain, local, iv);
    } else {
      answer = wire::Frame55AA(1, TuyaCommand::kSessionKeyAnswer, 0, body, local);
    }
  }
  try {
    if (TuyaFrameCodec::FrameLength(answer) == 0 || answer.size() < 4) return;
    const TuyaFrame frame = TuyaFrameCodec::Unpack(answer, codec.FrameKey(), true);
    (void)codec.CompleteSession(frame);
  } catch (const TuyaProtocolException&) {
  } catch (const TuyaWrongKeyException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  const TuyaVersion version = kVersions[(mode & 3) % 3];
  const bool raw = (mode & 0x80) != 0;
  const std::size_t step = 1 + ((mode >> 2) & 7) * 37;
  TuyaCodec codec(kLocalKey, version, FixedRandom);
  if (AtLeast34(version) && (mode & 0x40) != 0) Exchange(codec, in, raw);

  Bytes stream;
  if (raw) {
    stream = in.Rest();
  } else {
    // Frames under the key the codec now checks with (the session key after an exchange).
    const ByteView frame_key = codec.FrameKey();
    const Bytes key = frame_key.empty() ? Bytes(kLocalKey, kLocalKey + 16)
                                        : Bytes(frame_key.begin(), frame_key.end());
    for (std::uint32_t seq = 1; !in.Empty() && seq < 64; ++seq) {
      const std::uint8_t pick = in.Byte();
      const std::uint32_t cmd = kCommands[pick & 7];
      const std::uint32_t rc = (pick & 0x08) != 0 ? 1 : 0;
      const std::string text = in.LongPieceText();
      const Bytes frame = LightFrame(version, key, seq, cmd, rc, text, !NoHeader(cmd));
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
  }
  ReadStream(codec, stream, step);
  return 0;
}
