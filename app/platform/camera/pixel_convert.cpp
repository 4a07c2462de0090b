/*
 * Converts camera rows to BGRA with integer arithmetic, one output pixel of four bytes at a time.
 * Both functions step through source and destination by separate strides and write only `width`
 * pixels per row, so padding on either side is skipped.
 */
#include "app/platform/camera/pixel_convert.h"

#include <cstring>

namespace lumora::app::camera {

namespace {

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void YuyvToBgra(const uint8_t* src, int srcBytesPerLine, int width, int height, uint8_t* dst,
                int dstBytesPerRow) {
  // Fixed point in 1/256: 298 = 1.164, 409 = 1.596, 100 = 0.391, 208 = 0.813, 516 = 2.018.
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcBytesPerLine;
    uint8_t* d = dst + static_cast<size_t>(y) * dstBytesPerRow;
    for (int x = 0; x + 1 < width; x += 2, s += 4, d += 8) {
      const int du = s[1] - 128;
      const int dv = s[3] - 128;
      // The 128 added to each chroma term rounds the later shift by 8. Y = 235 with neutral chroma
      // gives (298 x 219 + 128) >> 8 = 255, and Y = 16 gives 0. Strong colours leave 0 to 255,
      // hence the clamp.
      const int r = 409 * dv + 128;
      const int g = -100 * du - 208 * dv + 128;
      const int b = 516 * du + 128;
      const int c0 = 298 * (s[0] - 16);
      const int c1 = 298 * (s[2] - 16);
      d[0] = Clamp((c0 + b) >> 8);
      d[1] = Clamp((c0 + g) >> 8);
      d[2] = Clamp((c0 + r) >> 8);
      d[3] = 255;
      d[4] = Clamp((c1 + b) >> 8);
      d[5] = Clamp((c1 + g) >> 8);
      d[6] = Clamp((c1 + r) >> 8);
      d[7] = 255;
    }
  }
}

void Bgr24ToBgra(const uint8_t* src, int srcBytesPerLine, int width, int height, uint8_t* dst,
                 int dstBytesPerRow) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcBytesPerLine;
    uint8_t* d = dst + static_cast<size_t>(y) * dstBytesPerRow;
    for (int x = 0; x < width; ++x, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 255;
    }
  }
}

}  // namespace lumora::app::camera
