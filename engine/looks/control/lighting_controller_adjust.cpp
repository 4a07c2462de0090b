// The closed loop's tests and bookkeeping, the learning its passes need, the moves of the lights
// and the open-loop start; the passes themselves are the adjuster's.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/number_text.h"
#include "engine/looks/control/closed_loop_steps.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

using namespace closed_loop;

namespace {

constexpr int kRegions = static_cast<int>(kRegionCount);

std::vector<util::LinearRgb> Means(const FaceSample& sample) {
  std::vector<util::LinearRgb> means(kRegionCount);
  for (int i = 0; i < kRegions && i < static_cast<int>(sample.Regions.size()); ++i) {
    means[i] = sample.Regions[i].Mean;
  }
  return means;
}

bool RegionPresent(const LightingTarget& target, int i) {
  return target.Regions && i < static_cast<int>(target.Regions->size()) && (*target.Regions)[i];
}

}  // namespace

// The loop's tests and bookkeeping.

LightBrightnessMap LightingController::BrightnessOf(const ControllerList& lights) {
  LightBrightnessMap out;
  for (const ControllerPtr& light : lights) {
    const core::LightControlState state = light->State();
    out[light->Id()] = state.IsOn ? state.Brightness : 0.0;
  }
  return out;
}

std::map<std::string, LightOutput, std::less<>> LightingController::OutputsOf(
    const ControllerList& lights) {
  std::map<std::string, LightOutput, std::less<>> out;
  for (const ControllerPtr& light : lights) {
    out[light->Id()] = LightingObservation::ActiveOutput(*light);
  }
  return out;
}

bool LightingController::WithinDeadbands(const LightingTarget& target,
                                         const FaceSample& sample) const {
  if (!target.Regions || std::none_of(target.Regions->begin(), target.Regions->end(),
                                      [](const auto& r) { return r.has_value(); })) {
    return false;
  }
  const std::vector<util::LinearRgb> m = Means(sample);
  const LightingTolerances& t = ActiveTolerances();
  return LightingSolver::BrightnessErrorOf(target, m) <= t.Brightness &&
         LightingSolver::ColourErrorOf(target, m) <= t.Colour &&
         LightingObservation::StructureError(target, sample) <= 0.1 &&
         !LightingObservation::MissingStructure(target, sample);
}

void LightingController::UpdateErrors(const LightingTarget& target, const FaceSample& sample) {
  const std::vector<util::LinearRgb> m = Means(sample);
  loop_.BrightnessError = LightingSolver::BrightnessErrorOf(target, m);
  loop_.ColourError = LightingSolver::ColourErrorOf(target, m);
  loop_.StructureError = LightingObservation::StructureError(target, sample);
}

bool LightingController::ImprovesAppearance(const LightingTarget& target, const FaceSample& before,
                                            const FaceSample& after, double minimum_gain) const {
  const LightingTolerances& t = ActiveTolerances();
  const std::vector<util::LinearRgb> mb = Means(before);
  const std::vector<util::LinearRgb> ma = Means(after);
  const double b0 = std::max(t.Brightness, LightingSolver::BrightnessErrorOf(target, mb));
  const double b1 = std::max(t.Brightness, LightingSolver::BrightnessErrorOf(target, ma));
  const double c0 = std::max(t.Colour, LightingSolver::ColourErrorOf(target, mb));
  const double c1 = std::max(t.Colour, LightingSolver::ColourErrorOf(target, ma));
  const std::string id = target.PresetId.value_or(std::string());
  double s0 = 0;
  double s1 = 0;
  if (!LightingPresets::IsPreset(id)) {
    s0 = std::max(0.1, LightingObservation::StructureError(target, before));
    s1 = std::max(0.1, LightingObservation::StructureError(target, after));
  }
  const bool colour_look = LightingPresets::IsColourPreset(id);
  const double wb = colour_look ? 0.25 : 1;
  const double wc = colour_look ? 1 : 0.25;
  if (s1 > s0 + 1e-6) return false;
  const double e0 = std::sqrt(wb * b0 * b0 + wc * c0 * c0);
  const double e1 = std::sqrt(wb * b1 * b1 + wc * c1 * c1);
  if (e1 > e0 + 1e-6) return false;
  return minimum_gain <= e0 - e1 || minimum_gain <= s0 - s1;
}

double LightingController::ProgressNoise(const LightingProfile& profile,
                                         const LightingTarget& target, const FaceSample& before,
                                         const FaceSample& after) {
  double a = 0;
  if (profile.Ambient && !profile.Ambient->empty()) {
    for (const util::LinearRgb& c : *profile.Ambient) a += c.Y();
    a /= static_cast<double>(profile.Ambient->size());
  }
  double k = 1;
  for (int i = 0; i < kRegions; ++i) {
    if (!RegionPresent(target, i)) continue;
    const double seen =
        std::max(i < static_cast<int>(before.Regions.size()) ? before.Regions[i].Mean.Y() : 0.0,
                 i < static_cast<int>(after.Regions.size()) ? after.Regions[i].Mean.Y() : 0.0);
    k = std::max(k, seen / std::max((*target.Regions)[i]->Y, 0.005));
  }
  return std::max(0.001, profile.Noise / std::max(a, 0.001) * 3 * k * 0.816496580927726);
}

LightingTarget LightingController::Capped(const LightingTarget& target) const {
  return loop_.Ceiling.Capped(target);
}

void LightingController::LowerCeiling(const LightingTarget& target,
                                      const std::vector<FaceSample>& samples) {
  loop_.Ceiling.Lower(target, samples);
}

LightingSolution LightingController::Dimmed(const LightingProfile& profile,
                                            const ControllerList& lights) {
  LightingSolution s = SolutionFromState(profile, lights);
  for (LightSetting& setting : s.Lights) {
    if (setting.Brightness > 0) setting.Brightness *= 0.7;
  }
  return s;
}

LightingSolution LightingController::MoonlightBrightnessStep(const LightingProfile& profile,
                                                             LightPosition key_side,
                                                             const LightingSolution& from,
                                                             const LightingSolution& to, bool up) {
  LightingSolution out = to;
  for (LightSetting& s : out.Lights) {
    const std::optional<LightSetting> f = from.Find(s.LightId);
    if (!f || s.Brightness == f->Brightness || (up && s.Brightness > 0)) continue;
    const InfluencePtr influence = profile.Find(s.LightId);
    if (!influence || LightingPresets::Position(*influence) != key_side) continue;
    s.Brightness = (f->Brightness + s.Brightness) / 2;
  }
  return out;
}

bool LightingController::AtBound(const LightSetting& setting, const ControllerList& lights) {
  if (setting.Bound == LightingBound::None) return false;
  for (const ControllerPtr& light : lights) {
    if (light->Id() != setting.LightId) continue;
    const core::LightControlState state = light->State();
    const double b = state.IsOn ? state.Brightness : 0.0;
    if (std::abs(b - setting.Brightness) <= 1e-6) return true;
  }
  return false;
}

LightingOutcome LightingController::ObservedOutcome(const LightingSolution& solution,
                                                    const ControllerList& lights) {
  // A predicted limit counts only when the light really is at it.
  switch (solution.Outcome) {
    case LightingOutcome::Reached:
      return LightingOutcome::ClosestMatch;
    case LightingOutcome::LightsAtFull:
      for (const LightSetting& s : solution.Lights) {
        if (s.Bound == LightingBound::Full && AtBound(s, lights))
          return LightingOutcome::LightsAtFull;
      }
      return LightingOutcome::ClosestMatch;
    case LightingOutcome::RoomBrighter:
      for (const LightSetting& s : solution.Lights) {
        if (s.Bound == LightingBound::Off && !AtBound(s, lights)) {
          return LightingOutcome::ClosestMatch;
        }
      }
      return LightingOutcome::RoomBrighter;
    default:
      return solution.Outcome;
  }
}

std::string LightingController::HoldingDetail(LightingActivityReason reason) {
  switch (reason) {
    case LightingActivityReason::LightsAtFull:
      return "We couldn't achieve this look with your current lighting.";
    case LightingActivityReason::RoomBrighter:
      return "Your room is too bright for this look.";
    default:
      return {};
  }
}

void LightingController::SetOutcomeStatus(LightingOutcome outcome, bool holding) {
  LightingActivityReason reason = LightingActivityReason::None;
  if (outcome == LightingOutcome::LightsAtFull) reason = LightingActivityReason::LightsAtFull;
  if (outcome == LightingOutcome::RoomBrighter) reason = LightingActivityReason::RoomBrighter;
  std::string text = holding ? "Holding" : "Applied";
  const std::string detail = HoldingDetail(reason);
  if (!detail.empty()) text += ". " + detail;
  SetStatus(std::move(text), holding ? LightingActivity::Holding : LightingActivity::Idle, reason,
            holding);
}

bool LightingController::HeadTurned(const FaceSample& sample) const {
  if (!look_.Profile) return false;
  return std::abs(sample.YawDegrees - look_.Profile->HeadYawDegrees) > 15 ||
         std::abs(sample.PitchDegrees - look_.Profile->HeadPitchDegrees) > 15;
}

void LightingController::LogAdjustment(const LightingTarget& target,
                                       const std::optional<FaceSample>& sample,
                                       const ControllerList& lights, LightingOutcome outcome,
                                       int writes, double gain) const {
  auto regions = [](const std::function<std::optional<double>(int)>& value) {
    std::string out;
    for (int i = 0; i < kRegions; ++i) {
      if (i > 0) out += ", ";
      out += ToString(static_cast<FaceRegion>(i)) + "=";
      if (const std::optional<double> v = value(i)) out += fmt::format("{:.3f}", *v);
    }
    return out;
  };
  const std::string t = regions([&](int i) -> std::optional<double> {
    if (!RegionPresent(target, i)) return std::nullopt;
    return (*target.Regions)[i]->Y;
  });
  std::string f = "unavailable";
  std::string c = "unavailable";
  std::string camera = "unknown";
  if (sample) {
    f = regions([&](int i) -> std::optional<double> {
      if (i >= static_cast<int>(sample->Regions.size())) return std::nullopt;
      return sample->Regions[i].Mean.Y();
    });
    c = regions([&](int i) -> std::optional<double> {
      if (!RegionPresent(target, i) || i >= static_cast<int>(sample->Regions.size())) {
        return std::nullopt;
      }
      return LightingSolver::RegionColourErrorOf(*(*target.Regions)[i], sample->Regions[i].Mean);
    });
    if (sample->Camera && sample->Camera->Controls) {
      const CameraControlStatusSet& s = *sample->Camera->Controls;
      camera = "exposure " +
               ToString(s.Exposure ? s.Exposure->State : CameraControlState::Unknown) +
               ", white balance " +
               ToString(s.WhiteBalance ? s.WhiteBalance->State : CameraControlState::Unknown);
    }
  }
  std::string l;
  for (const ControllerPtr& light : lights) {
    if (!l.empty()) l += ", ";
    const core::LightControlState state = light->State();
    l += light->Name() + " " + fmt::format("{:.1f}", state.IsOn ? state.Brightness : 0.0) + "/";
    if (look_.Profile) {
      if (const InfluencePtr influence = look_.Profile->Find(light->Id())) {
        l += fmt::format("{:.1f}", influence->MaxBrightnessFor(
                                       LightingObservation::ActiveOutput(*light).HueDegrees));
      }
    }
  }
  core::AppLog::Info(
      "lighting",
      fmt::format("{} {}%: target Y [{}], face Y [{}], colour error [{}], lights [{}], outcome "
                  "{}, writes {}, gain {:.3f}, camera {}",
                  target.PresetId.value_or(std::string()),
                  core::FormatDecimals(target.IntensityPercent, 1), t, f, c, l, ToString(outcome),
                  writes, gain, camera));
}

// Learning (the parts the pass needs beside those of the learning file).

ProfilePtr LightingController::WithResidual(const ProfilePtr& profile, const FaceSample& sample,
                                            const LightingSolution& solution,
                                            const std::optional<LightingTarget>& target) {
  if (!profile || !solution.Predicted) return profile;
  std::vector<util::LinearRgb> predicted = *solution.Predicted;
  predicted.resize(kRegionCount);
  std::vector<util::LinearRgb> ambient(kRegionCount);
  if (profile->Ambient) {
    for (int i = 0; i < kRegions && i < static_cast<int>(profile->Ambient->size()); ++i) {
      ambient[i] = (*profile->Ambient)[i];
    }
  }
  const std::vector<util::LinearRgb> m = Means(sample);
  double k = 1;
  for (int i = 0; i < kRegions; ++i) {
    if (target && !RegionPresent(*target, i)) continue;
    const util::LinearRgb lit = predicted[i] - ambient[i];
    if (lit.R > 0) k = std::min(k, m[i].R / lit.R);
    if (lit.G > 0) k = std::min(k, m[i].G / lit.G);
    if (lit.B > 0) k = std::min(k, m[i].B / lit.B);
  }
  ProfilePtr scaled = profile;
  LightingSolution scaled_solution = solution;
  if (k < 1) {
    // The face is darker than the lights alone should make it.
    scaled = ReplaceInfluences(profile, [&](const InfluencePtr& influence) {
      const std::optional<LightSetting> s = solution.Find(influence->LightId);
      if (!s || !(s->Brightness > 0)) return influence;
      return ScaleCycleColour(influence, LightingObservation::OutputOf(*s), std::max(k, 0.0));
    });
    for (int i = 0; i < kRegions; ++i) {
      predicted[i] = ambient[i] + (predicted[i] - ambient[i]) * std::max(k, 0.0);
    }
    scaled_solution.Predicted = std::make_shared<std::vector<util::LinearRgb>>(predicted);
  }
  auto out = std::make_shared<LightingProfile>(*scaled);
  RgbList new_ambient(kRegionCount);
  for (int i = 0; i < kRegions; ++i) {
    const util::LinearRgb a = ambient[i] + m[i] - predicted[i];
    new_ambient[i] = {std::max(0.0, a.R), std::max(0.0, a.G), std::max(0.0, a.B)};
  }
  out->Ambient = std::move(new_ambient);
  out->ReferenceStatistics =
      LightingObservation::AmbientStatistics(*scaled, sample, scaled_solution);
  return out;
}

LightingController::ColourGain LightingController::ColourMoveGain(
    const LightingProfile& profile, const LightingTarget& target, const FaceSample& before,
    const FaceSample& after, const LightingSolution& state, const LightingSolution& moved) {
  using Learning = ProfileLearning;
  if (!Learning::ExposureFixed(profile, Learning::ExposureOf(before.Camera)) ||
      !Learning::ExposureFixed(profile, Learning::ExposureOf(after.Camera)) ||
      !Learning::WhiteBalanceFixed(profile, before) ||
      !Learning::WhiteBalanceFixed(profile, after) ||
      !CalibrationHealth::SameCameraState(before.Camera, after.Camera) || !Usable(before) ||
      !Usable(after) || !FaceReadings::AreSameSubject(before, after) ||
      !FaceReadings::SamePose(before, after)) {
    return {};
  }
  struct Entry {
    LightSetting t;
    LightSetting o;
    InfluencePtr influence;
    std::vector<double> delta;
    double norm = 0;
  };
  std::vector<Entry> entries;
  std::vector<double> p(kRegionCount, 0.0);
  double total = 0;
  for (const LightSetting& o : moved.Lights) {
    const std::optional<LightSetting> t = state.Find(o.LightId);
    const InfluencePtr influence = profile.Find(o.LightId);
    if (!t || !influence) return {};
    Entry e{*t, o, influence, std::vector<double>(kRegionCount, 0.0), 0};
    double sq = 0;
    for (int i = 0; i < kRegions; ++i) {
      if (!RegionPresent(target, i)) continue;
      const double d =
          influence->ContributionAt(i, LightingObservation::OutputOf(o), o.Brightness).Y() -
          influence->ContributionAt(i, LightingObservation::OutputOf(*t), t->Brightness).Y();
      e.delta[i] = d;
      p[i] += d;
      sq += d * d;
    }
    e.norm = std::sqrt(sq);
    total += e.norm;
    entries.push_back(std::move(e));
  }
  for (const Entry& e : entries) {
    const double m = e.influence->MaxBrightnessFor(e.o.HueDegrees);
    if (!(e.t.Brightness > 0.5) || !(e.o.Brightness > 0.5) || !(e.t.Brightness < m - 0.5) ||
        !(e.o.Brightness < m - 0.5) || e.t.Brightness == e.o.Brightness || !(e.norm > 0) ||
        e.norm < 0.8 * total || e.norm < 3 * profile.Noise ||
        !(LightInfluence::ColourBucket(LightingObservation::OutputOf(e.t)) ==
          LightInfluence::ColourBucket(LightingObservation::OutputOf(e.o)))) {
      continue;
    }
    double g = 0;
    for (int i = 0; i < kRegions; ++i) {
      if (!RegionPresent(target, i)) continue;
      const double observed = after.Regions[i].Mean.Y() - before.Regions[i].Mean.Y();
      g += e.delta[i] * (observed - (p[i] - e.delta[i]));
    }
    g /= e.norm * e.norm;
    if (!std::isfinite(g)) continue;
    return {true, e.o.LightId, LightingObservation::OutputOf(e.o), std::clamp(g, 0.25, 4.0)};
  }
  return {};
}

bool LightingController::AtMeasuredLook(const LightInfluence& influence,
                                        const LightSetting& setting) {
  if (setting.Brightness <= 0 || !influence.Responses || influence.Responses->empty()) return true;
  std::optional<LightOutput> reference;
  for (const SamplePtr& r : *influence.Responses) {
    if (!r || !r->Output) continue;
    const std::optional<double> value =
        r->Output->TemperatureK ? r->Output->TemperatureK : r->Output->HueDegrees;
    if (value == influence.ReferenceColour) {
      reference = r->Output;
      break;
    }
  }
  if (!reference) return false;
  return LightingObservation::OutputOf(setting).DistanceTo(*reference) < 1;
}

bool LightingController::AtMeasuredLooks(const LightingProfile& profile,
                                         const LightingSolution& state,
                                         const LightingSolution& moved) {
  for (const LightSetting& s : moved.Lights) {
    const std::optional<LightSetting> p = state.Find(s.LightId);
    if (p && *p == s) continue;
    const InfluencePtr influence = profile.Find(s.LightId);
    if (!influence) return false;
    if (!AtMeasuredLook(*influence, s)) return false;
    if (p && !AtMeasuredLook(*influence, *p)) return false;
  }
  return true;
}

// Moving the lights, and the open-loop start.

core::Task<void> LightingController::MoveLightsAsync(ControllerList lights,
                                                     LightingSolution solution, bool ramp,
                                                     core::CancellationToken token) {
  if (ramp) {
    co_await RampSolutionAsync(std::move(lights), std::move(solution), token);
    co_return;
  }
  co_await WaitForWriteSpacingAsync(token);
  co_await WriteSolutionAsync(std::move(lights), std::move(solution), token);
}

core::Task<FaceSample> LightingController::ApplyWithoutFaceAsync(
    std::shared_ptr<IFaceSampler> sampler, ControllerList lights, LightingTarget target, bool ramp,
    core::CancellationToken token, bool hold_camera) {
  loop_.ToleranceSnapshot = look_.Tolerances;
  int writes = 0;
  std::optional<FaceSample> result;
  LightingOutcome outcome = LightingOutcome::ClosestMatch;
  std::exception_ptr failure;
  try {
    const ProfilePtr model =
        LightingProfile::ForPreset(look_.Profile, target.PresetId.value_or(std::string()));
    const auto outputs = OutputsOf(lights);
    const LightingSolution solution =
        LightingSolver::Solve(model, Capped(target), BrightnessOf(lights), &outputs,
                              &ActiveTolerances(), kInfinity, kChangeWeight);
    if (!AnyChange(lights, solution)) throw NoFaceException();
    if (ramp) SetAdjusting();
    co_await MoveLightsAsync(lights, solution, ramp, token);
    ++writes;
    int dims = 0;
    while (!result) {
      look_.LastSample.reset();
      look_.AppliedSolution =
          WithOutcome(SolutionFromState(*model, lights), LightingOutcome::ClosestMatch);
      std::optional<FaceSample> s;
      bool bright = false;
      try {
        s = co_await ReadAsync(*sampler, *model, 3, token);
      } catch (const UnstableFaceException& e) {
        if (e.Reason() != FaceInstability::TooBright || dims >= kMaxDims ||
            token.IsCancellationRequested() || PendingIntervention()) {
          throw;
        }
        bright = true;
      }
      if (bright) {
        ++dims;
        co_await MoveLightsAsync(lights, Dimmed(*model, lights), ramp, token);
        ++writes;
        continue;
      }
      if (hold_camera) {
        if (!ValidateCamera(*s)) {
          throw std::logic_error(camera_.CalibrationRequired.value_or(std::string()));
        }
        hold_camera = false;
        co_await HoldCameraAsync(sampler, token);
        continue;
      }
      if (dims > 0) LowerCeiling(target, {*s});
      outcome = WithinDeadbands(Capped(target), FollowModelExposure(target, *s, lights))
                    ? LightingOutcome::Reached
                    : ObservedOutcome(solution, lights);
      if (look_.AppliedSolution) look_.AppliedSolution->Outcome = outcome;
      loop_.Outcome = outcome;
      result = std::move(s);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  loop_.ToleranceSnapshot.reset();
  LogAdjustment(target, result, lights, outcome, writes, 1);
  if (failure) std::rethrow_exception(failure);
  co_return *result;
}

core::Task<bool> LightingController::AdjustAsync(std::shared_ptr<IFaceSampler> sampler,
                                                 ControllerList lights, LightingTarget target,
                                                 FaceSample sample, bool continuous,
                                                 core::CancellationToken token, bool fresh) {
  return adjuster_.AdjustAsync(std::move(sampler), std::move(lights), std::move(target),
                               std::move(sample), continuous, std::move(token), fresh);
}

}  // namespace lumora::looks
