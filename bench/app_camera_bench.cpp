// The camera capture's conversions of a 1280 x 720 frame to BGRA, beside a memcpy of the
// converted frame in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/devices/camera/pixel_convert.h"

using namespace lumora::app::camera;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  return bytes;
}

void BM_YuyvToBgra(benchmark::State& state) {
  const auto src = Pattern(static_cast<size_t>(kWidth) * kHeight * 2);
  std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    YuyvToBgra(src.data(), kWidth * 2, kWidth, kHeight, dst.data(), kWidth * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_YuyvToBgra);

void BM_Bgr24ToBgra(benchmark::State& state) {
  const auto src = Pattern(static_cast<size_t>(kWidth) * kHeight * 3);
  std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    Bgr24ToBgra(src.data(), kWidth * 3, kWidth, kHeight, dst.data(), kWidth * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Bgr24ToBgra);

// The floor: copying the converted frame once.
void BM_MemcpyBgraFrame(benchmark::State& state) {
  const auto src = Pattern(static_cast<size_t>(kWidth) * kHeight * 4);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyBgraFrame);

}  // namespace
