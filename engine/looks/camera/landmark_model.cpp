#include "engine/looks/camera/landmark_model.h"

#include <cstring>

namespace lumora::looks {
namespace {

using Floats = float __attribute__((vector_size(4 * sizeof(float))));

Floats Load(const float* p) {
  Floats v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store(float* p, Floats v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

void LandmarkInput::Fill(std::span<const std::uint8_t> frame, std::int32_t stride, std::int32_t x,
                         std::int32_t y, std::int32_t size) {
  const auto bgr = resampler_.Resample(frame, stride, x, y, size, size, kSize, kSize);
  // Four pixels at a time, blue-green-red turned into red-green-blue, each value divided alone.
  static_assert(kSize * kSize % 4 == 0);
  for (std::size_t i = 0; i < buffer_.size(); i += 12) {
    const Floats a = Load(&bgr[i]);      // b0 g0 r0 b1
    const Floats b = Load(&bgr[i + 4]);  // g1 r1 b2 g2
    const Floats c = Load(&bgr[i + 8]);  // r2 b3 g3 r3
    const Floats ab = __builtin_shufflevector(a, b, 3, 4, 7, 7);
    Store(&buffer_[i], __builtin_shufflevector(a, b, 2, 1, 0, 5) / 255.0f);
    Store(&buffer_[i + 4], __builtin_shufflevector(ab, c, 1, 0, 4, 2) / 255.0f);
    Store(&buffer_[i + 8], __builtin_shufflevector(b, c, 2, 7, 6, 5) / 255.0f);
  }
}

}  // namespace lumora::looks
