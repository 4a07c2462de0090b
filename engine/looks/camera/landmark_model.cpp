#include "engine/looks/camera/landmark_model.h"

namespace lumora::looks {

void LandmarkInput::Fill(std::span<const std::uint8_t> frame, std::int32_t stride, std::int32_t x,
                         std::int32_t y, std::int32_t size) {
  const auto bgr = resampler_.Resample(frame, stride, x, y, size, size, kSize, kSize);
  for (std::size_t i = 0; i < buffer_.size(); i += 3) {
    buffer_[i] = bgr[i + 2] / 255.0f;
    buffer_[i + 1] = bgr[i + 1] / 255.0f;
    buffer_[i + 2] = bgr[i] / 255.0f;
  }
}

}  // namespace lumora::looks
