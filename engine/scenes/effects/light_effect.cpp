/*
 * Turns a normalised curve of levels into brightness values and holds the built-in curves.
 * Playback asks ShouldRunDownward about the light's own brightness, swaps in the Mirrored copy if
 * so, then feeds LevelAt for a time fraction into BrightnessFor. Nothing is remembered between
 * calls, and the catalogue is built once and handed out by reference.
 */
#include "engine/scenes/effects/light_effect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace lumora::scenes {

bool LightEffect::IsOneSided() const {
  return std::all_of(Keyframes.begin(), Keyframes.end(),
                     [](const EffectKeyframe& k) { return k.Level >= 0; });
}

// Interpolates linearly between neighbouring keyframes, which must be ordered by At; times outside
// the curve hold the first or last level. With kPulse, t = 0.125 is halfway from (0, 0) to (0.25,
// 1) and gives 0.5.
double LightEffect::LevelAt(double t) const {
  if (Keyframes.empty()) return 0;
  if (t <= Keyframes.front().At) return Keyframes.front().Level;
  for (std::size_t i = 1; i < Keyframes.size(); ++i) {
    const EffectKeyframe& previous = Keyframes[i - 1];
    const EffectKeyframe& here = Keyframes[i];
    if (t > here.At) continue;
    const double span = here.At - previous.At;
    if (span <= 0) return here.Level;
    return previous.Level + (here.Level - previous.Level) * ((t - previous.At) / span);
  }
  return Keyframes.back().Level;
}

// A one-sided curve only has its signs flipped. A two-sided one is cut to its first lobe, flipped
// and stretched over the unchanged Duration: kPulse ends its first lobe at 0.5 and becomes (0, 0),
// (0.5, -1), (1, 0).
LightEffect LightEffect::Mirrored() const {
  LightEffect out{Id, Label, Duration, {}};
  const auto negated = [this] {
    std::vector<EffectKeyframe> keys = Keyframes;
    for (auto& k : keys) k.Level = -k.Level;
    return keys;
  };
  if (IsOneSided()) {
    out.Keyframes = negated();
    return out;
  }
  // The end of the first lobe: the first zero after a non-zero level.
  std::optional<std::size_t> end;
  for (std::size_t i = 1; i < Keyframes.size(); ++i) {
    if (Keyframes[i].Level == 0 && Keyframes[i - 1].Level != 0) {
      end = i;
      break;
    }
  }
  if (!end) {
    out.Keyframes = negated();
    return out;
  }
  const double x = Keyframes[*end].At;
  if (x <= 0) return *this;
  for (std::size_t i = 0; i <= *end; ++i) {
    out.Keyframes.push_back({Keyframes[i].At / x, -Keyframes[i].Level});
  }
  return out;
}

// Above 0.5 percent a level scales the base by a ratio, limited upward so that level 1 stops at
// 100: base 80 gives 100 at level 1 and 32 at level -1. A base near zero has nothing to scale, so
// it rises to 4 percent at level 1 and stays at 0 for negative levels.
double LightEffect::BrightnessFor(double base, double level) {
  double out;
  if (base <= 0.5) {
    out = std::max(level, 0.0) * 4;
  } else {
    const double factor = level > 0 ? std::min(100 / base, 2.5) : 2.5;
    out = base * std::pow(factor, level);
  }
  if (std::isnan(out)) return 0;
  return std::clamp(out, 0.0, 100.0);
}

// The switch falls at a base of about 63.2 percent; the first test also keeps a zero base out of
// the division.
bool LightEffect::ShouldRunDownward(double base) {
  return base > 0.5 && 100 / base < 1.5811388300841898;
}

std::string LightEffect::ToString() const {
  std::string keys;
  for (const auto& k : Keyframes) {
    if (!keys.empty()) keys += ", ";
    keys += fmt::format("({}, {})", k.At, k.Level);
  }
  return fmt::format(
      "LightEffect {{ Id = {}, Label = {}, Duration = {} ms, Keyframes = [{}], IsOneSided = {} }}",
      Id, Label, Duration.count(), keys, IsOneSided());
}

const char* ToString(EffectPlayback outcome) {
  switch (outcome) {
    case EffectPlayback::Played:
      return "Played";
    case EffectPlayback::Superseded:
      return "Superseded";
    case EffectPlayback::Replaced:
      return "Replaced";
    case EffectPlayback::Cancelled:
      return "Cancelled";
    case EffectPlayback::Failed:
      return "Failed";
  }
  return "?";
}

std::string LightEffectPlayResult::ToString() const {
  return fmt::format("LightEffectPlayResult {{ LightId = {}, Outcome = {}, ColourDeclined = {} }}",
                     LightId, Outcome ? scenes::ToString(*Outcome) : "",
                     ColourDeclined.value_or(""));
}

const std::vector<LightEffect>& LightEffectCatalogue::All() {
  static const std::vector<EffectKeyframe> kPulse = {
      {0, 0}, {0.25, 1}, {0.5, 0}, {0.75, -1}, {1, 0}};
  static const std::vector<LightEffect> kAll = {
      {"pulse", "Pulse", std::chrono::milliseconds(1000), kPulse},
      {"pulse-slow", "Slow pulse", std::chrono::milliseconds(4000), kPulse},
      {"double-tap",
       "Double tap",
       std::chrono::milliseconds(1600),
       {{0, 0}, {0.175, 1}, {0.35, 0}, {0.55, 0}, {0.725, 1}, {0.9, 0}, {1, 0}}},
  };
  return kAll;
}

const LightEffect* LightEffectCatalogue::ById(const std::string& id) {
  for (const auto& effect : All()) {
    if (effect.Id == id) return &effect;
  }
  return nullptr;
}

}  // namespace lumora::scenes
