// The stored profile's reading and writing beside Boost.JSON's bare parse and serialize of the
// same text, and one prediction of the response model.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <memory>

#include "engine/looks/lighting_profile.h"
#include "engine/looks/looks_fixture_for_test.h"

namespace {

using namespace lumora::looks;
using namespace lumora::looks::testing;

// 8 lights of 200 samples each: a sweep over 4 hues and 50 brightness steps.
LightingProfile LargeProfile() {
  LightingProfile p = FullProfile();
  std::vector<InfluencePtr> lights;
  for (int i = 0; i < 8; ++i) {
    LightInfluence l = ColourLight();
    l.LightId = "light-" + std::to_string(i);
    SampleList samples;
    // Hues 0, 90, 180 and 270, each at brightness 2 to 100 in steps of 2; the last argument rises
    // in step with the brightness, from 0.001 to 0.05.
    for (int h = 0; h < 4; ++h) {
      for (int b = 1; b <= 50; ++b) samples.push_back(Sample(Hue(h * 90.0), b * 2.0, 0.001 * b));
    }
    l.Responses = std::move(samples);
    lights.push_back(std::make_shared<const LightInfluence>(std::move(l)));
  }
  p.Lights = std::move(lights);
  return p;
}

// Built on the first call and then shared, so the reading and writing benchmarks work on the same
// text and its cost stays outside their timed loops.
const std::string& LargeText() {
  static const std::string text = LargeProfile().ToJson();
  return text;
}

void BM_ProfileFromJson(benchmark::State& state) {
  const std::string& text = LargeText();
  for (auto _ : state) {
    ProfilePtr p = LightingProfile::FromJson(text);
    // A refusal would otherwise be timed as if it were a full read, so a null result marks the run
    // as failed.
    if (!p) state.SkipWithError("profile refused");
    benchmark::DoNotOptimize(p);
  }
  // Gives bytes per second, to set against BM_BoostJsonParse on the same text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProfileFromJson);

void BM_BoostJsonParse(benchmark::State& state) {
  const std::string& text = LargeText();
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BoostJsonParse);

void BM_ProfileToJson(benchmark::State& state) {
  const LightingProfile p = *LightingProfile::FromJson(LargeText());
  for (auto _ : state) benchmark::DoNotOptimize(p.ToJson());
}
BENCHMARK(BM_ProfileToJson);

void BM_BoostJsonSerialize(benchmark::State& state) {
  // Parsed ahead of the loop so that only the serializing is timed.
  const boost::json::value dom = boost::json::parse(LargeText());
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::serialize(dom));
}
BENCHMARK(BM_BoostJsonSerialize);

void BM_ContributionAt64(benchmark::State& state) {
  LightInfluence l = ColourLight();
  SampleList samples;
  for (int h = 0; h < 4; ++h) {
    for (int b = 1; b <= 16; ++b) samples.push_back(Sample(Hue(h * 90.0), b * 6.25, 0.001 * b));
  }
  l.Responses = std::move(samples);
  // Halfway between the sampled hues 90 and 180, so no sample has exactly the hue asked for.
  const LightOutput asked = Hue(135);
  double brightness = 10;
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.ContributionAt(2, asked, brightness));
    // Runs 10, 17 and so on up to 94, then back to 10: thirteen values that all miss the sampled
    // multiples of 6.25.
    brightness = brightness >= 90 ? 10 : brightness + 7;
  }
}
BENCHMARK(BM_ContributionAt64);

}  // namespace
