// The Godox model list filtered as the user types, and the cost of building each vendor frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/lights/godox/godox_model.h"
#include "engine/lights/godox/godox_payload.h"

namespace {

using lumora::godox::GodoxGm;
using lumora::godox::GodoxModel;
using lumora::godox::GodoxPayload;

// Every keystroke of "Godox ML-60IIBi" filters all 208 entries once.
void BM_MatchesPerKeystroke(benchmark::State& state) {
  // The text has 15 characters, so one iteration makes 15 passes over the list, from "G" up to the
  // full name.
  const std::string typed = "Godox ML-60IIBi";
  const auto& choices = GodoxModel::Choices();
  for (auto _ : state) {
    int shown = 0;
    for (std::size_t n = 1; n <= typed.size(); ++n) {
      // A view of the first n characters, so no string is copied inside the timed loop.
      const std::string_view query(typed.data(), n);
      for (const auto& model : choices) shown += model->Matches(query) ? 1 : 0;
    }
    benchmark::DoNotOptimize(shown);
  }
  state.counters["keystrokes"] = static_cast<double>(typed.size());
  // The rate flag multiplies 15 by the iteration count and divides by the time; the invert flag
  // turns that into time per keystroke. An iteration of 30 µs comes out as 2 µs.
  state.counters["per_keystroke_ns"] = benchmark::Counter(
      static_cast<double>(typed.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchesPerKeystroke);

// Cct() takes it by address, so it is built once, outside the timed loop.
const GodoxGm kGm{100};

// The arguments are the same in each iteration, here and in the benchmarks below, so each figure
// is the cost of one fixed frame.
void BM_FrameCct(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GodoxPayload::Cct(3200, &kGm, 37.46, 20));
}
BENCHMARK(BM_FrameCct);

void BM_FrameHsi(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GodoxPayload::Hsi(300, 100, 80));
}
BENCHMARK(BM_FrameHsi);

void BM_FrameRgbw(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GodoxPayload::Rgbw(255, 128, 0, 64, 60));
}
BENCHMARK(BM_FrameRgbw);

void BM_FrameRgbWide(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(GodoxPayload::RgbWide(100, 50, 0, 25, 0, 0, 0, 60));
  }
}
BENCHMARK(BM_FrameRgbWide);

void BM_FramePower(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GodoxPayload::Power(true));
}
BENCHMARK(BM_FramePower);

}  // namespace
