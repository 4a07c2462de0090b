#include "engine/looks/camera/area_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace lumora::looks {
namespace {

constexpr char kOutside[] = "The region lies outside the frame.";

using PixelBytes = std::uint8_t __attribute__((vector_size(4)));
using Channels = float __attribute__((vector_size(4 * sizeof(float))));

// Int32 inputs cannot overflow these 64-bit sums; checked anyway so a later widening stays safe.
std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("Region size overflows");
  return r;
}

std::int64_t CheckedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("Region size overflows");
  return r;
}

// Grows only when too small, so a steady stream of equal calls allocates nothing.
void Ensure(std::vector<float>& buffer, std::size_t size) {
  if (buffer.size() < size) buffer.resize(size);
}

}  // namespace

void AreaResampler::Axis::Build(std::int32_t source_length, std::int32_t output_length) {
  first_.assign(static_cast<std::size_t>(output_length), 0);
  count_.assign(static_cast<std::size_t>(output_length), 0);
  offset_.assign(static_cast<std::size_t>(output_length), 0);
  weights_.clear();
  const double b = static_cast<double>(source_length) / output_length;
  for (std::int32_t i = 0; i < output_length; ++i) {
    const double start = i * b;
    const double end = (i + 1) * b;
    const auto first = static_cast<std::int32_t>(std::floor(start));
    const auto last = std::min(static_cast<std::int32_t>(std::ceil(end)) - 1, source_length - 1);
    first_[i] = first;
    offset_[i] = weights_.size();
    for (std::int32_t j = first; j <= last; ++j) {
      const double w = (std::min<double>(j + 1, end) - std::max<double>(j, start)) / b;
      weights_.push_back(static_cast<float>(w));
    }
    count_[i] = std::max(0, last - first + 1);
  }
  source_length_ = source_length;
  output_length_ = output_length;
}

// Blue, green, red (and the unused alpha) side by side: each lane sums as that channel alone
// would, tap by tap.
template <int Rows>
__attribute__((always_inline)) inline void AreaResampler::HorizontalRows(
    std::span<const std::uint8_t> source, std::int32_t source_stride, std::int32_t x,
    std::int32_t source_row, std::int32_t row, std::size_t h_row) {
  const std::uint8_t* src[Rows];
  float* out[Rows];
  for (int j = 0; j < Rows; ++j) {
    src[j] = source.data() + static_cast<std::ptrdiff_t>(source_row + j) * source_stride +
             static_cast<std::ptrdiff_t>(x) * 4;
    out[j] = horizontal_.data() + h_row * static_cast<std::size_t>(row + j);
  }
  const std::int32_t output_width = columns_.OutputLength();
  for (std::int32_t i = 0; i < output_width; ++i) {
    const float* w = columns_.Weights(i);
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(columns_.First(i)) * 4;
    Channels sum[Rows] = {};
    for (std::int32_t k = 0; k < columns_.Count(i); ++k) {
      for (int j = 0; j < Rows; ++j) {
        PixelBytes bytes;
        std::memcpy(&bytes, src[j] + first + static_cast<std::ptrdiff_t>(k) * 4, sizeof bytes);
        sum[j] += w[k] * __builtin_convertvector(bytes, Channels);
      }
    }
    for (int j = 0; j < Rows; ++j) {
      out[j][i * 3] = sum[j][0];
      out[j][i * 3 + 1] = sum[j][1];
      out[j][i * 3 + 2] = sum[j][2];
    }
  }
}

__attribute__((always_inline)) inline void AreaResampler::Passes(
    std::span<const std::uint8_t> source, std::int32_t source_stride, std::int32_t x,
    std::int32_t y, std::int32_t height, std::int32_t output_height, std::size_t h_row) {
  // Four rows at a time share the column weights and keep four sums in flight.
  std::int32_t r = 0;
  for (; r + 4 <= height; r += 4) HorizontalRows<4>(source, source_stride, x, y + r, r, h_row);
  for (; r < height; ++r) HorizontalRows<1>(source, source_stride, x, y + r, r, h_row);

  for (std::int32_t o = 0; o < output_height; ++o) {
    float* out = output_.data() + h_row * static_cast<std::size_t>(o);
    const float* w = rows_.Weights(o);
    const std::int32_t count = rows_.Count(o);
    if (count == 0) {
      std::fill_n(out, h_row, 0.0f);
      continue;
    }
    // The first tap is stored, not added to zero: the same value (weights and pixels are never
    // negative), one pass fewer.
    const float* in = horizontal_.data() + h_row * static_cast<std::size_t>(rows_.First(o));
    for (std::size_t c = 0; c < h_row; ++c) out[c] = w[0] * in[c];
    for (std::int32_t k = 1; k < count; ++k) {
      in = horizontal_.data() + h_row * static_cast<std::size_t>(rows_.First(o) + k);
      for (std::size_t c = 0; c < h_row; ++c) out[c] += w[k] * in[c];
    }
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void AreaResampler::PassesAvx2(
    std::span<const std::uint8_t> source, std::int32_t source_stride, std::int32_t x,
    std::int32_t y, std::int32_t height, std::int32_t output_height, std::size_t h_row) {
  Passes(source, source_stride, x, y, height, output_height, h_row);
}
#endif

std::span<const float> AreaResampler::Resample(std::span<const std::uint8_t> source,
                                               std::int32_t source_stride, std::int32_t x,
                                               std::int32_t y, std::int32_t width,
                                               std::int32_t height, std::int32_t output_width,
                                               std::int32_t output_height) {
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || output_width <= 0 || output_height <= 0 ||
      source_stride < 0) {
    throw std::invalid_argument(kOutside);
  }
  const std::int64_t needed = CheckedAdd(CheckedMul(source_stride, CheckedAdd(y, height) - 1),
                                         CheckedMul(CheckedAdd(x, width), 4));
  // A region wider than the row would read into the next row while staying inside the bytes.
  if (needed > static_cast<std::int64_t>(source.size()) ||
      CheckedMul(CheckedAdd(x, width), 4) > source_stride) {
    throw std::invalid_argument(kOutside);
  }

  if (!columns_.BuiltFor(width, output_width)) columns_.Build(width, output_width);
  if (!rows_.BuiltFor(height, output_height)) rows_.Build(height, output_height);

  const std::size_t h_row = static_cast<std::size_t>(output_width) * 3;
  Ensure(horizontal_, h_row * static_cast<std::size_t>(height));
  Ensure(output_, h_row * static_cast<std::size_t>(output_height));

  // The same operations on wider registers where the processor has them; no fused
  // multiply-add is enabled, so the sums round as before.
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    PassesAvx2(source, source_stride, x, y, height, output_height, h_row);
  } else {
    Passes(source, source_stride, x, y, height, output_height, h_row);
  }
#else
  Passes(source, source_stride, x, y, height, output_height, h_row);
#endif
  return {output_.data(), h_row * static_cast<std::size_t>(output_height)};
}

}  // namespace lumora::looks
