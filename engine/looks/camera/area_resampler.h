// Scales a rectangle of a BGRA8 frame to a given size by area averaging, into blue, green, red
// floats (0 … 255). One caller at a time; buffers and axis tables are reused between calls.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lumora::looks {

class AreaResampler {
 public:
  // The span is this resampler's own buffer and stays valid until the next call. A region
  // outside the frame (or wider than one row of the stride) is std::invalid_argument.
  std::span<const float> Resample(std::span<const std::uint8_t> source, std::int32_t source_stride,
                                  std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height, std::int32_t output_width,
                                  std::int32_t output_height);

  // The covered source span and weights of each output index along one axis.
  class Axis {
   public:
    void Build(std::int32_t source_length, std::int32_t output_length);
    bool BuiltFor(std::int32_t source_length, std::int32_t output_length) const {
      return source_length_ == source_length && output_length_ == output_length;
    }
    std::int32_t OutputLength() const { return output_length_; }
    std::int32_t First(std::int32_t i) const { return first_[i]; }
    std::int32_t Count(std::int32_t i) const { return count_[i]; }
    // The weights of output index i, one per covered source index.
    const float* Weights(std::int32_t i) const { return weights_.data() + offset_[i]; }

   private:
    std::int32_t source_length_ = -1;
    std::int32_t output_length_ = -1;
    std::vector<std::int32_t> first_;
    std::vector<std::int32_t> count_;
    std::vector<std::size_t> offset_;
    std::vector<float> weights_;
  };

 private:
  // The horizontal pass over `Rows` source rows from `source_row`, into horizontal_ from `row`.
  template <int Rows>
  void HorizontalRows(std::span<const std::uint8_t> source, std::int32_t source_stride,
                      std::int32_t x, std::int32_t source_row, std::int32_t row, std::size_t h_row);

  // Both passes over the region starting at source row `y`; the second on AVX2 registers.
  void Passes(std::span<const std::uint8_t> source, std::int32_t source_stride, std::int32_t x,
              std::int32_t y, std::int32_t height, std::int32_t output_height, std::size_t h_row);
  void PassesAvx2(std::span<const std::uint8_t> source, std::int32_t source_stride, std::int32_t x,
                  std::int32_t y, std::int32_t height, std::int32_t output_height,
                  std::size_t h_row);

  Axis columns_;
  Axis rows_;
  std::vector<float> horizontal_;
  std::vector<float> output_;
};

}  // namespace lumora::looks
