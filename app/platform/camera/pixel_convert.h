// The capture's conversions to the engine's BGRA (alpha 255): YUYV with BT.601 limited-range
// coefficients, and BGR24 widened. Rows of the source may be padded.
#pragma once

#include <cstdint>

namespace lumora::app::camera {

// YUYV pairs pixels, so `width` must be even.
void YuyvToBgra(const uint8_t* src, int srcBytesPerLine, int width, int height, uint8_t* dst,
                int dstBytesPerRow);
void Bgr24ToBgra(const uint8_t* src, int srcBytesPerLine, int width, int height, uint8_t* dst,
                 int dstBytesPerRow);

}  // namespace lumora::app::camera
