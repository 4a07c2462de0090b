/*
 * Pins down the arithmetic of effects without a player, a clock or a light. It covers the
 * catalogue's entries and lookup, the level curve between keyframes, the brightness derived from a
 * level, the threshold for running downward, and the mirrored form used then. Keyframe times are
 * fractions of the duration, so two effects of different length can share one curve.
 */
#include "engine/scenes/effects/light_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumora::scenes {
namespace {

// The id must be in the catalogue: an unknown one gives a null pointer, which is dereferenced
// here.
const LightEffect& Effect(const std::string& id) { return *LightEffectCatalogue::ById(id); }

TEST(LightEffectTest, TheCatalogue) {
  const auto& all = LightEffectCatalogue::All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Id, "pulse");
  EXPECT_EQ(all[1].Label, "Slow pulse");
  EXPECT_EQ(all[1].Duration.count(), 4000);
  EXPECT_EQ(all[1].Keyframes, all[0].Keyframes);
  EXPECT_EQ(all[2].Duration.count(), 1600);
  EXPECT_FALSE(all[0].IsOneSided());
  EXPECT_TRUE(all[2].IsOneSided());
  EXPECT_EQ(LightEffectCatalogue::ById("Pulse"), nullptr);
  EXPECT_EQ(LightEffectCatalogue::ById("pulse-slow"), &all[1]);
}

struct MathCase {
  std::string what;
  double got;
  double want;
};

TEST(LightEffectTest, Maths) {
  // Levels are interpolated linearly: the pulse reaches 1 at 0.25, so 0.125 gives 0.5. Brightness
  // is scaled by 2.5 to the power of the level, so 40 at level 0.5 becomes 40 * 1.5811 = 63.2456.
  // A light that is off has nothing to scale and rises to 4 instead; 0.5 is already treated as
  // off, since 0.5 / 2.5 would give 0.2 and not 0.
  const std::vector<MathCase> cases = {
      {"pulse at 0.125", Effect("pulse").LevelAt(0.125), 0.5},
      {"pulse at 0.6", Effect("pulse").LevelAt(0.6), -0.4},
      {"pulse before its start", Effect("pulse").LevelAt(-1), 0},
      {"pulse after its end", Effect("pulse").LevelAt(2), 0},
      {"double tap at 0.8", Effect("double-tap").LevelAt(0.8), 1 - (0.8 - 0.725) / 0.175},
      {"empty effect", LightEffect{}.LevelAt(0.5), 0},
      {"b 40 up", LightEffect::BrightnessFor(40, 1), 100},
      {"b 40 half up", LightEffect::BrightnessFor(40, 0.5), 63.245553203367585},
      {"b 40 down", LightEffect::BrightnessFor(40, -1), 16},
      {"b 10 up", LightEffect::BrightnessFor(10, 1), 25},
      {"b 10 down", LightEffect::BrightnessFor(10, -1), 4},
      {"off up", LightEffect::BrightnessFor(0, 1), 4},
      {"off never dips", LightEffect::BrightnessFor(0.5, -1), 0},
      {"b 100 up is capped", LightEffect::BrightnessFor(100, 1), 100},
      {"beyond the curve is clamped", LightEffect::BrightnessFor(90, 3), 100},
      {"far below is clamped", LightEffect::BrightnessFor(-20, -5), 0},
  };
  for (const MathCase& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
  // The threshold lies near 63.25, which is 100 / sqrt(2.5): above it, half a step up would
  // already pass 100.
  EXPECT_FALSE(LightEffect::ShouldRunDownward(63.2));
  EXPECT_TRUE(LightEffect::ShouldRunDownward(63.3));
  EXPECT_FALSE(LightEffect::ShouldRunDownward(0));
  EXPECT_TRUE(LightEffect::ShouldRunDownward(70));
}

TEST(LightEffectTest, Mirroring) {
  const LightEffect dip = Effect("pulse").Mirrored();
  EXPECT_EQ(dip.Id, "pulse");
  EXPECT_EQ(dip.Duration, Effect("pulse").Duration);
  // A two-sided effect becomes one dip stretched over the full duration, not a pulse with its
  // halves swapped.
  EXPECT_EQ(dip.Keyframes, (std::vector<EffectKeyframe>{{0, 0}, {0.5, -1}, {1, 0}}));
  const LightEffect taps = Effect("double-tap").Mirrored();
  std::vector<double> levels;
  // Negating a zero level gives -0.0; adding 0.0 makes it a plain zero, so a failed comparison
  // prints cleanly.
  for (const auto& k : taps.Keyframes) levels.push_back(k.Level + 0.0);
  EXPECT_EQ(levels, (std::vector<double>{0, -1, 0, 0, -1, 0, 0}));
  // With no keyframe at level zero there is no first half to cut out, so the levels are simply
  // negated.
  const LightEffect no_lobe_end{"x", "X", std::chrono::milliseconds(10), {{0, 1}, {1, -1}}};
  EXPECT_EQ(no_lobe_end.Mirrored().Keyframes, (std::vector<EffectKeyframe>{{0, -1}, {1, 1}}));
  const LightEffect starts_at_zero{
      "y", "Y", std::chrono::milliseconds(10), {{0, -1}, {0, 0}, {1, 1}}};
  // The zero level sits at time 0, which leaves no span to stretch, so the effect comes back
  // unchanged.
  EXPECT_EQ(starts_at_zero.Mirrored(), starts_at_zero);
}

}  // namespace
}  // namespace lumora::scenes
