// The device-text rule over a mix of device texts like those drivers report: product names that
// pass, names with addresses, MAC addresses and serial-like runs that are dropped, long names that
// are cut. Reported per text.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/core/model/device_text.h"

namespace {

using lumora::core::DeviceTextRules;

std::vector<std::string> Texts() {
  std::vector<std::string> out;
  out.reserve(10'000);
  for (int i = 0; i < 10'000; ++i) {
    switch (i % 6) {
      case 0:
        out.push_back(fmt::format("Elgato Key Light Air {}", i));
        break;
      case 1:
        out.push_back(fmt::format("  Litra Glow {}  ", i));
        break;
      case 2:
        out.push_back(fmt::format("Lamp 192.168.{}.{}", i % 256, (i / 256) % 256));
        break;
      case 3:
        out.push_back(fmt::format("{:012X}", 0x3C6A9D000000ULL + static_cast<unsigned>(i)));
        break;
      case 4:
        out.push_back(fmt::format("AA:BB:CC:{:02X}:{:02X}:FF", i % 256, (i / 7) % 256));
        break;
      default:
        out.push_back(std::string(70, 'k') + std::to_string(i));
        break;
    }
  }
  return out;
}

void BM_DeviceText(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      benchmark::DoNotOptimize(DeviceTextRules::DeviceText(text));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
  state.counters["ns_per_text"] =
      benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeviceText)->Unit(benchmark::kMillisecond);

}  // namespace
