#include "engine/lights/amaran/telink_payload.h"

#include <algorithm>
#include <stdexcept>

#include "engine/lights/amaran/amaran_log_text.h"

namespace lumora::amaran {
namespace {

constexpr int kIntensityShift = 22;
constexpr int kKelvinShift = 12;
constexpr int kTintShift = 5;
constexpr std::uint32_t kHighRangeBit = 1u << 2;
constexpr int kHueShift = 13;
constexpr int kSaturationShift = 6;

void RequireFrame(const Frame& frame) {
  if (frame.size() < kTelinkFrameSize) throw std::out_of_range("A Telink frame is 10 bytes.");
}

std::uint32_t Word(const Frame& frame) {
  return static_cast<std::uint32_t>(frame[5]) | (static_cast<std::uint32_t>(frame[6]) << 8) |
         (static_cast<std::uint32_t>(frame[7]) << 16) |
         (static_cast<std::uint32_t>(frame[8]) << 24);
}

void PutWord(Frame& frame, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) frame[5 + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Frame Build(std::uint8_t kind, std::uint32_t word) {
  Frame frame(kTelinkFrameSize, 0);
  PutWord(frame, word);
  frame[9] = kind;
  return TelinkPayload::Sign(frame);
}

std::uint32_t Field(std::uint32_t v, int shift, int width) {
  return (v >> shift) & ((1u << width) - 1);
}

std::uint32_t IntensityBits(int intensity) {
  return static_cast<std::uint32_t>(std::clamp(intensity, 0, 1000)) << kIntensityShift;
}

}  // namespace

std::string TelinkStatus::ToString() const {
  return std::string("TelinkStatus { On = ") + (On ? "True" : "False") +
         ", BrightnessPercent = " + NumberText(BrightnessPercent) +
         ", Kelvin = " + (Kelvin ? NumberText(*Kelvin) : std::string()) +
         ", Mode = " + (Mode == TelinkMode::Hsi ? "Hsi" : "Cct") +
         ", Hue = " + std::to_string(Hue) + ", Saturation = " + std::to_string(Saturation) +
         ", GreenMagentaOffset = " + std::to_string(GreenMagentaOffset) + " }";
}

Frame& TelinkPayload::Sign(Frame& frame) {
  RequireFrame(frame);
  unsigned sum = 0;
  for (std::size_t i = 1; i < kTelinkFrameSize; ++i) sum += frame[i];
  frame[0] = static_cast<std::uint8_t>(sum & 0xFF);
  return frame;
}

Frame TelinkPayload::StatusRequest() { return Build(kStatusRequest, 0); }

Frame TelinkPayload::OnOff(bool on) { return Build(kPower, on ? 1u << 24 : 0); }

Frame TelinkPayload::Brightness(int intensity) {
  return Build(kIntensity, IntensityBits(intensity));
}

Frame TelinkPayload::Cct(int kelvin, int intensity, int tint) {
  // Integer division truncates toward zero: the nearest 10 K for any non-negative kelvin.
  const int k = std::clamp(static_cast<int>((static_cast<long long>(kelvin) + 5) / 10), 80, 2000);
  const int t = static_cast<int>(std::clamp(static_cast<long long>(tint) + 10, 0LL, 20LL));
  std::uint32_t v = IntensityBits(intensity) | (static_cast<std::uint32_t>(t) << kTintShift);
  if (k <= 1000) {
    v |= static_cast<std::uint32_t>(k) << kKelvinShift;
  } else {
    v |= (static_cast<std::uint32_t>(k - 1000) << kKelvinShift) | kHighRangeBit;
  }
  return Build(kCct, v);
}

Frame TelinkPayload::Hsi(int hue, int saturation, int intensity) {
  const int h = std::clamp(hue, 0, 360) % 360;
  const int s = std::clamp(saturation, 0, 100);
  const std::uint32_t v = IntensityBits(intensity) | (static_cast<std::uint32_t>(h) << kHueShift) |
                          (static_cast<std::uint32_t>(s) << kSaturationShift);
  return Build(kHsi, v);
}

Frame TelinkPayload::WithIntensity(const Frame& frame, int intensity) {
  RequireFrame(frame);
  Frame copy = frame;
  const std::uint32_t v = (Word(copy) & ((1u << kIntensityShift) - 1)) | IntensityBits(intensity);
  PutWord(copy, v);
  return Sign(copy);
}

std::optional<TelinkStatus> TelinkPayload::DecodeStatus(const std::optional<Frame>& payload) {
  if (!payload || payload->size() != kTelinkFrameSize) return std::nullopt;
  const Frame& f = *payload;
  unsigned sum = 0;
  for (std::size_t i = 1; i < kTelinkFrameSize; ++i) sum += f[i];
  if (f[0] != (sum & 0xFF)) return std::nullopt;
  const int kind = f[9] & 0x7F;
  if (kind != 1 && kind != 2) return std::nullopt;

  const std::uint32_t v = Word(f);
  TelinkStatus status;
  status.On = (f[1] & 1) != 0;
  status.BrightnessPercent =
      std::clamp(static_cast<double>(Field(v, kIntensityShift, 10)) / 10.0, 0.0, 100.0);
  if (kind == 1) {
    status.Mode = TelinkMode::Hsi;
    status.Hue = static_cast<int>(std::min<std::uint32_t>(Field(v, kHueShift, 9), 360));
    status.Saturation =
        static_cast<int>(std::min<std::uint32_t>(Field(v, kSaturationShift, 7), 100));
  } else {
    status.Mode = TelinkMode::Cct;
    if ((v & kHighRangeBit) == 0) status.Kelvin = Field(v, kKelvinShift, 10) * 10.0;
    status.GreenMagentaOffset = std::clamp(static_cast<int>(Field(v, kTintShift, 7)) - 10, -10, 10);
  }
  return status;
}

}  // namespace lumora::amaran
