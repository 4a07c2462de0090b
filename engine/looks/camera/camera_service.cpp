#include "engine/looks/camera/camera_service.h"

#include <stdexcept>

#include "engine/looks/camera/pixel_conversion.h"

namespace lumora::looks {

CameraBitmap NativeCameraFrame::CopyBgra8(std::shared_ptr<std::vector<std::uint8_t>>& buffer,
                                          const core::IClock& clock) const {
  if (Width < 0 || Height < 0) throw std::out_of_range("Negative frame size");
  const auto size = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 4;
  if (!buffer || buffer->size() != size) {
    buffer = std::make_shared<std::vector<std::uint8_t>>(size);
  }
  std::span<std::uint8_t> out(*buffer);
  switch (PixelFormat) {
    case CameraPixelFormat::Bgra:
      PixelConversion::CopyBgra(Plane, Width, Height, Stride, out);
      break;
    case CameraPixelFormat::Yuyv:
      PixelConversion::YuyvToBgra(Plane, Width, Height, Stride, FullRange, out);
      break;
    case CameraPixelFormat::Nv12:
      PixelConversion::Nv12ToBgra(Plane, Stride, ChromaPlane, ChromaStride, Width, Height,
                                  FullRange, out);
      break;
    default:
      throw std::invalid_argument("Unknown camera pixel format");
  }
  return CameraBitmap(buffer, Width, Height, clock.WallNow());
}

}  // namespace lumora::looks
