// The fixed gradient of the glossy highlight laid over every light icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumora::core {

struct LightGlossStop {
  double Offset;         // 0 to 1 along the gradient
  std::uint32_t Colour;  // 0xAARRGGBB
};

struct LightGloss {
  static std::span<const LightGlossStop> Stops();
};

}  // namespace lumora::core
