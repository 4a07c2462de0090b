/*
 * Checks the size of a camera frame and converts its borrowed planes to BGRA. CopyBgra8 takes the
 * length from BgraLength, prepares the buffer, and lets WriteBgra pick the conversion for the
 * pixel format. Bad sizes make BgraLength throw, while OverBgra returns nothing for input it
 * cannot describe.
 */
#include "engine/looks/camera/camera_service.h"

#include <limits>
#include <stdexcept>

#include "engine/looks/camera/pixel_conversion.h"

namespace lumora::looks {

std::size_t NativeCameraFrame::BgraLength() const {
  if (Width < 0 || Height < 0) throw std::out_of_range("Negative frame size");
  // Two non-negative 32-bit sizes times 4 stay below 2^64, so the product cannot wrap before it is
  // compared.
  const std::uint64_t size =
      static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) * 4;
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("Camera frame too large");
  }
  return static_cast<std::size_t>(size);
}

std::optional<NativeCameraFrame> NativeCameraFrame::OverBgra(const std::uint8_t* pixels,
                                                             std::int32_t width,
                                                             std::int32_t height,
                                                             std::int32_t row_bytes) {
  if (pixels == nullptr || width <= 0 || height <= 0) return std::nullopt;
  // In 64 bits, so that a huge width cannot wrap into a pass.
  const std::int64_t row = static_cast<std::int64_t>(width) * 4;
  if (static_cast<std::int64_t>(row_bytes) < row) return std::nullopt;
  // The last row counts without its padding: 100 pixels wide, 3 rows and 512 bytes per row give
  // 400 + 2 × 512 = 1424. The check above keeps both factors within 31 bits.
  const std::int64_t extent = row + static_cast<std::int64_t>(row_bytes) * (height - 1);
  if (extent > std::numeric_limits<std::int32_t>::max() ||
      row * height > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  NativeCameraFrame frame;
  frame.Width = width;
  frame.Height = height;
  frame.PixelFormat = CameraPixelFormat::Bgra;
  frame.FullRange = true;
  frame.Plane = std::span<const std::uint8_t>(pixels, static_cast<std::size_t>(extent));
  frame.Stride = row_bytes;
  return frame;
}

CameraBitmap NativeCameraFrame::CopyBgra8(std::shared_ptr<std::vector<std::uint8_t>>& buffer,
                                          const core::IClock& clock) const {
  const std::size_t size = BgraLength();
  // A frame of the same size overwrites the buffer that an earlier bitmap may still show, so the
  // caller must have finished with that bitmap.
  if (!buffer || buffer->size() != size) {
    buffer = std::make_shared<std::vector<std::uint8_t>>(size);
  }
  WriteBgra(*buffer);
  return CameraBitmap(buffer, Width, Height, clock.WallNow());
}

void NativeCameraFrame::WriteBgra(std::span<std::uint8_t> out) const {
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
}

}  // namespace lumora::looks
