// The closed loop: solve the look, write it, read the face again, learn from what the move did,
// and keep the move or take it back, a few iterations per pass.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/number_text.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

namespace {

constexpr int kRegions = static_cast<int>(kRegionCount);
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kChangeWeight = 0.002;
constexpr int kMaxDims = 4;

std::vector<util::LinearRgb> Means(const FaceSample& sample) {
  std::vector<util::LinearRgb> means(kRegionCount);
  for (int i = 0; i < kRegions && i < static_cast<int>(sample.Regions.size()); ++i) {
    means[i] = sample.Regions[i].Mean;
  }
  return means;
}

bool Usable(const FaceSample& sample) {
  return FaceSampleUsability::Assess(sample) == FaceSampleIssue::None;
}

bool RegionPresent(const LightingTarget& target, int i) {
  return target.Regions && i < static_cast<int>(target.Regions->size()) && (*target.Regions)[i];
}

LightingSolution WithOutcome(LightingSolution solution, LightingOutcome outcome) {
  solution.Outcome = outcome;
  return solution;
}

bool AnyChange(const LightingController::ControllerList& lights, const LightingSolution& solution) {
  return std::any_of(solution.Lights.begin(), solution.Lights.end(), [&](const LightSetting& s) {
    return LightingController::SettingChanges(lights, s);
  });
}

bool IsTooBright(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UnstableFaceException& e) {
    return e.Reason() == FaceInstability::TooBright;
  } catch (...) {
    return false;
  }
}

ProfilePtr ReplaceInfluences(const ProfilePtr& profile,
                             const std::function<InfluencePtr(const InfluencePtr&)>& replace) {
  if (!profile || !profile->Lights) return profile;
  auto copy = std::make_shared<LightingProfile>(*profile);
  std::vector<InfluencePtr> influences;
  for (const InfluencePtr& influence : *profile->Lights) {
    influences.push_back(influence ? replace(influence) : influence);
  }
  copy->Lights = std::move(influences);
  return copy;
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

// The pass.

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

LightingController::AdjustPass LightingController::BeginPass(ControllerList lights,
                                                             const LightingTarget& target,
                                                             const FaceSample& sample,
                                                             bool continuous, bool fresh) {
  loop_.ToleranceSnapshot = look_.Tolerances;
  AdjustPass pass;
  pass.Lights = std::move(lights);
  pass.Continuous = continuous;
  pass.Fresh = fresh;
  pass.LastGood = sample;
  pass.Profile = look_.Profile;
  pass.Uncapped = target;
  pass.Target = Capped(target);
  pass.RawBefore = sample;
  return pass;
}

// Steps 2 to 8 of the start of a pass: the followed sample, the model and the pass's limits.
void LightingController::StartPass(AdjustPass& pass) {
  const LightingTarget& target = pass.Target;
  const LightingProfile& profile = *pass.Profile;
  pass.Preset = target.PresetId.value_or(std::string());
  pass.BuiltIn = LightingPresets::IsPreset(pass.Preset);
  pass.Sample = FollowModelExposure(target, pass.RawBefore, pass.Lights);
  pass.Model = LightingProfile::ForPreset(CameraModel(pass.Profile, pass.Sample), pass.Preset);
  pass.State = SolutionFromState(*pass.Model, pass.Lights);
  if (Usable(pass.Sample)) {
    pass.Model = WithResidual(pass.Model, pass.Sample, pass.State, target);
    pass.State = SolutionFromState(*pass.Model, pass.Lights);
  }
  pass.Applied = pass.State;
  pass.Reference = pass.Sample;
  pass.Start = pass.Sample;
  pass.WarningAtStart = look_.LightingChangedWarning;
  pass.Moonlight = pass.Preset == "moonlight" && target.IntensityPercent > 0;
  if (pass.Moonlight) {
    if (target.KeySide) {
      pass.KeySide = *target.KeySide;
    } else {
      LightIdSet ids;
      for (const ControllerPtr& light : pass.Lights) ids.insert(light->Id());
      pass.KeySide = LightingPresets::DefaultKeySide(profile, ids);
    }
  }
  pass.MaxIterations = pass.BuiltIn ? 4 : 3;
}

bool LightingController::KeepsIterating(const AdjustPass& pass) const {
  return pass.Iteration < pass.MaxIterations &&
         ((pass.Fresh && pass.Iteration == 0) || !WithinDeadbands(pass.Target, pass.Sample)) &&
         (look_.Health.Count() < 3 || pass.WarningAtStart);
}

// Steps 2 to 6 of an iteration: the solution to move to and what the calibration predicts now.
LightingController::PassMove LightingController::PlanMove(const AdjustPass& pass) const {
  const LightingProfile& profile = *pass.Profile;
  const FaceSample& sample = pass.Sample;
  PassMove move;
  move.FirstIteration = pass.Fresh && pass.Iteration == 0;
  move.Ramp = pass.Continuous && !move.FirstIteration;
  std::optional<CameraControlStatus> exposure;
  std::optional<CameraControlStatus> white;
  if (sample.Camera && sample.Camera->Controls) {
    exposure = sample.Camera->Controls->Exposure;
    white = sample.Camera->Controls->WhiteBalance;
  }
  const bool trusted =
      ResponseStateKnown(profile, sample) &&
      (profile.Source == FaceSource::Simulated ||
       (ProfileLearning::ExposureFixed(profile, exposure) && white && white->IsFixed()));
  const double max_change = trusted ? (move.FirstIteration ? kInfinity : 25.0) : 10.0;
  const auto outputs = OutputsOf(pass.Lights);
  move.Solution = pass.Stepped ? *pass.Stepped
                               : LightingSolver::Solve(
                                     pass.Model, pass.Target, BrightnessOf(pass.Lights), &outputs,
                                     &ActiveTolerances(), max_change, kChangeWeight);
  if (pass.Moonlight && !pass.Stepped) {
    LightingSolution s =
        MoonlightBrightnessStep(profile, pass.KeySide, pass.State, move.Solution, true);
    if (AnyChange(pass.Lights, s)) move.Solution = std::move(s);
  }
  move.Changes = AnyChange(pass.Lights, move.Solution);
  if (!move.Changes) return move;
  if (!pass.Observed && !pass.Stepped && ResponseStateKnown(profile, pass.RawBefore)) {
    move.CalibrationModel = CameraModel(pass.Profile, pass.RawBefore);
  }
  if (move.CalibrationModel) {
    move.PredictedBefore = SolutionFromState(*move.CalibrationModel, pass.Lights).Predicted;
  }
  return move;
}

// Steps 7 and 8: the write and the model of where the lights are now.
core::Task<void> LightingController::MakeMoveAsync(AdjustPass& pass, PassMove& move,
                                                   core::CancellationToken token) {
  if (pass.Continuous) SetAdjusting();
  co_await MoveLightsAsync(pass.Lights, move.Solution, move.Ramp, token);
  ++pass.Writes;
  move.Moved = WithOutcome(SolutionFromState(*pass.Model, pass.Lights), move.Solution.Outcome);
  if (move.FirstIteration) {
    pass.Applied = WithOutcome(move.Moved, LightingOutcome::ClosestMatch);
    pass.LastGood.reset();
  }
}

// Step 9: the read after the move; a face too bright for the camera is answered by dimming.
core::Task<void> LightingController::ReadAfterMoveAsync(AdjustPass& pass, PassMove& move,
                                                        IFaceSampler& sampler,
                                                        core::CancellationToken token) {
  while (!move.RawAfter) {
    std::exception_ptr attempt;
    try {
      FaceSample s = co_await ReadAsync(sampler, *pass.Profile, 3, token);
      if (!ValidateCamera(s)) {
        throw std::logic_error(camera_.CalibrationRequired.value_or(std::string()));
      }
      if ((Usable(pass.Sample) &&
           (!Usable(s) || !FaceReadings::SameCameraAndSubject(pass.Sample, s))) ||
          HeadTurned(s)) {
        throw UnstableFaceException(FaceInstability::Moving);
      }
      move.RawAfter = std::move(s);
    } catch (...) {
      attempt = std::current_exception();
    }
    if (!attempt) break;
    if (token.IsCancellationRequested() || PendingIntervention()) {
      std::rethrow_exception(attempt);
    }
    const bool bright = IsTooBright(attempt);
    if (bright && move.Dims < kMaxDims) {
      ++move.Dims;
      co_await MoveLightsAsync(pass.Lights, Dimmed(*pass.Model, pass.Lights), move.Ramp, token);
      ++pass.Writes;
      continue;
    }
    move.ReadFailure = attempt;
    move.TooBright = bright;
    break;
  }
}

// A read after the move failed: the move is taken back, with a time limit of its own, and the
// pass ends (a failure of a pass that is not fresh propagates, unless the face was too bright).
core::Task<void> LightingController::TakeBackFailedMoveAsync(AdjustPass& pass, const PassMove& move,
                                                             core::CancellationToken token) {
  const core::CancellationSource timeout = core::CancellationSource::Linked({token});
  timeout.CancelAfter(*clock_, std::chrono::milliseconds(pass.Continuous ? 17500 : 5000));
  co_await MoveLightsAsync(pass.Lights, pass.Applied, pass.Continuous, timeout.Token());
  ++pass.Writes;
  if (pass.Applied.Outcome == LightingOutcome::Reached &&
      !(pass.LastGood && WithinDeadbands(pass.Target, pass.Reference))) {
    pass.Applied.Outcome = LightingOutcome::ClosestMatch;
  }
  look_.AppliedSolution = pass.Applied;
  pass.Outcome = pass.Applied.Outcome;
  loop_.Outcome = pass.Outcome;
  look_.LastSample = pass.LastGood;
  pass.EndedEarly = true;
  if (move.TooBright) {
    LowerCeiling(pass.Uncapped, {pass.Reference});
    if (pass.LastGood) UpdateErrors(pass.Uncapped, *pass.LastGood);
    SetStatus("Can't reach: your face is too bright for the camera", LightingActivity::CannotReach,
              LightingActivityReason::TooBright, false);
    co_return;
  }
  if (!pass.Fresh) std::rethrow_exception(move.ReadFailure);
  if (pass.LastGood) UpdateErrors(pass.Uncapped, *pass.LastGood);
  SetStatus(AppliedCameraCheckStatus(move.ReadFailure),
            pass.Continuous ? LightingActivity::Holding : LightingActivity::Idle,
            LightingActivityReason::None, false);
}

// Steps 10 to 15: the face after the move, the ceiling after dimming, response learning, the
// calibration check and the move's gains.
FaceSample LightingController::LearnFromMove(AdjustPass& pass, PassMove& move) {
  const ProfilePtr& profile = pass.Profile;
  const FaceSample& raw_after = *move.RawAfter;
  const FaceSample after = FollowModelExposure(pass.Target, raw_after, pass.Lights);
  if (move.Dims > 0) {
    LowerCeiling(pass.Uncapped, {after, pass.Reference});
    pass.Target = Capped(pass.Uncapped);
    move.Moved = WithOutcome(SolutionFromState(*pass.Model, pass.Lights), move.Solution.Outcome);
  }
  if (move.CalibrationModel && AtMeasuredLooks(*profile, pass.State, move.Moved)) {
    move.PredictedAfter = SolutionFromState(*move.CalibrationModel, pass.Lights).Predicted;
  }
  move.AllAtLimit =
      std::all_of(move.Moved.Lights.begin(), move.Moved.Lights.end(), [&](const LightSetting& s) {
        const InfluencePtr influence = profile->Find(s.LightId);
        const double m = influence ? influence->MaxBrightnessFor(s.HueDegrees) : 100.0;
        return s.Brightness <= 0.5 || s.Brightness >= m - 0.5;
      });
  if (pass.Continuous && !pass.BuiltIn && !move.FirstIteration && move.PredictedAfter) {
    LearnResponse(profile, pass.RawBefore, raw_after, pass.State, move.Moved);
  }
  if (move.PredictedBefore && move.PredictedAfter && !move.AllAtLimit) {
    const auto [judged, matches] = CalibrationHealth::Matches(
        pass.RawBefore, raw_after, *move.PredictedBefore, *move.PredictedAfter, profile->Noise);
    move.Mismatch = judged && !matches;
    if (judged && matches &&
        look_.Health.Observe(pass.RawBefore, raw_after, *move.PredictedBefore, *move.PredictedAfter,
                             move.AllAtLimit, std::nullopt, profile->Noise)) {
      pass.Observed = true;
    }
  }
  if (pass.BuiltIn) {
    ApplyColourGain(pass, move, after);
  } else {
    ApplyMoveGain(pass, move, after);
  }
  return after;
}

void LightingController::ApplyColourGain(AdjustPass& pass, PassMove& move,
                                         const FaceSample& after) {
  const ProfilePtr own =
      LightingProfile::ForPreset(CameraModel(look_.Profile, pass.Sample), pass.Preset);
  const ColourGain learn =
      ColourMoveGain(*own, pass.Target, pass.Sample, after, pass.State, move.Moved);
  if (learn.Found) LearnColour(learn.LightId, learn.Output, learn.Gain);
  const ColourGain c =
      ColourMoveGain(*pass.Model, pass.Target, pass.Sample, after, pass.State, move.Moved);
  if (!c.Found) return;
  pass.Gain *= c.Gain;
  pass.Model = ReplaceInfluences(pass.Model, [&](const InfluencePtr& influence) {
    return influence->LightId == c.LightId ? ScaleCycleColour(influence, c.Output, c.Gain)
                                           : influence;
  });
  move.Moved = WithOutcome(SolutionFromState(*pass.Model, pass.Lights), move.Moved.Outcome);
}

void LightingController::ApplyMoveGain(AdjustPass& pass, PassMove& move, const FaceSample& after) {
  const ProfileLearning::MoveGainResult g =
      ProfileLearning::MoveGain(*pass.Model, pass.Sample, after, pass.State, move.Moved);
  if (!g.Found) return;
  pass.Gain *= g.Gain;
  pass.Model = ReplaceInfluences(pass.Model, [&](const InfluencePtr& influence) {
    const std::optional<LightSetting> a = pass.State.Find(influence->LightId);
    const std::optional<LightSetting> b = move.Moved.Find(influence->LightId);
    if (a.has_value() == b.has_value() && (!a || *a == *b)) return influence;
    return ScaleResponse(influence, g.Gain);
  });
  move.Moved = WithOutcome(SolutionFromState(*pass.Model, pass.Lights), move.Moved.Outcome);
}

// Step 16a: in moonlight mode a move that made the face worse is first retried half way; true
// when the next iteration takes that step.
bool LightingController::StepMoonlightBack(AdjustPass& pass, const PassMove& move) const {
  if (!pass.Moonlight || pass.Iteration + 1 >= pass.MaxIterations) return false;
  LightingSolution s =
      MoonlightBrightnessStep(*pass.Profile, pass.KeySide, pass.Applied, move.Moved, false);
  const bool differs = std::any_of(s.Lights.begin(), s.Lights.end(), [&](const LightSetting& x) {
    const std::optional<LightSetting> a = pass.Applied.Find(x.LightId);
    return a && a->Brightness != x.Brightness;
  });
  if (!AnyChange(pass.Lights, s) || !differs) return false;
  pass.Stepped = std::move(s);
  ++pass.Iteration;
  return true;
}

// Step 16b: the move made the face worse and is taken back; the pass ends.
core::Task<void> LightingController::TakeBackMoveAsync(AdjustPass& pass, const PassMove& move,
                                                       IFaceSampler& sampler,
                                                       core::CancellationToken token) {
  co_await MoveLightsAsync(pass.Lights, pass.Applied, move.Ramp, token);
  ++pass.Writes;
  std::optional<FaceSample> confirm;
  if (move.Mismatch || !pass.Fresh) {
    try {
      confirm = co_await ReadAsync(sampler, *pass.Profile, 3, token);
    } catch (const NoFaceException&) {
      if (!pass.Fresh) throw;
    } catch (const UnstableFaceException&) {
      if (!pass.Fresh) throw;
    }
  }
  if (confirm && !pass.Fresh) {
    pass.LastGood = confirm;
    pass.Reference = FollowModelExposure(pass.Target, *confirm, pass.Lights);
  }
  if (move.Mismatch && confirm && !AnyChange(pass.Lights, pass.State)) {
    pass.Settled =
        !look_.Health.Observe(pass.RawBefore, *move.RawAfter, *move.PredictedBefore,
                              *move.PredictedAfter, move.AllAtLimit, confirm, pass.Profile->Noise);
  } else {
    pass.Settled = true;
  }
}

// The move is kept: the next iteration starts from the face it gave.
void LightingController::KeepMove(AdjustPass& pass, const PassMove& move, const FaceSample& after) {
  pass.Applied = move.Moved;
  pass.Reference = after;
  pass.LastGood = move.RawAfter;
  pass.Model = WithResidual(pass.Model, after, move.Moved, pass.Target);
  pass.State = SolutionFromState(*pass.Model, pass.Lights);
  pass.Sample = after;
  pass.RawBefore = *move.RawAfter;
  pass.Stepped.reset();
  ++pass.Iteration;
}

// The stall count grows for every pass that ends neither within the deadbands nor with visible
// progress against the stall reference.
void LightingController::TrackStall(const AdjustPass& pass, bool within) {
  const FaceSample& base = loop_.Stall.Reference(pass.Start);
  const bool progressed =
      within || ImprovesAppearance(pass.Target, base, pass.Reference,
                                   ProgressNoise(*pass.Profile, pass.Target, base, pass.Reference));
  loop_.Stall.Passed(progressed, pass.Start);
}

// The end of a pass: its outcome, the controller's bookkeeping and the status; true when the
// look is not settled yet.
bool LightingController::FinishPass(AdjustPass& pass) {
  // A pass that took its move back has its status already.
  if (pass.EndedEarly) return false;
  const ControllerList& lights = pass.Lights;
  LightingSolution& applied = pass.Applied;
  bool within = WithinDeadbands(pass.Target, pass.Reference);
  if (within) {
    applied.Outcome = LightingOutcome::Reached;
  } else {
    const ProfilePtr model = WithResidual(pass.Model, pass.Reference,
                                          SolutionFromState(*pass.Model, lights), pass.Target);
    const auto outputs = OutputsOf(lights);
    const LightingSolution s =
        LightingSolver::Solve(model, pass.Target, BrightnessOf(lights), &outputs,
                              &ActiveTolerances(), kInfinity, kChangeWeight);
    applied.Outcome = ObservedOutcome(s, lights);
    within = !AnyChange(lights, s);
  }
  if (applied.Outcome == LightingOutcome::Reached &&
      (!pass.LastGood || !WithinDeadbands(pass.Target, pass.Reference))) {
    applied.Outcome = LightingOutcome::ClosestMatch;
  }
  TrackStall(pass, within);
  const bool settled = within || pass.Settled || loop_.Stall.Stalled();
  if (settled) {
    loop_.SettledSample = pass.Reference;
  } else {
    loop_.SettledSample.reset();
  }
  look_.AppliedSolution = applied;
  pass.Outcome = applied.Outcome;
  loop_.Outcome = pass.Outcome;
  look_.LastSample = pass.LastGood;
  if (pass.LastGood) UpdateErrors(pass.Uncapped, pass.Reference);
  look_.LightingChangedWarning = false;
  if (look_.Health.Count() >= 3) {
    SetStatus("Your lighting seems to have changed since the last measurement.",
              LightingActivity::CannotReach, LightingActivityReason::ResponseChanged, false);
    return false;
  }
  if (settled) {
    SetOutcomeStatus(pass.Outcome, pass.Continuous);
    return false;
  }
  SetStatus(pass.Continuous ? "Adjusting" : "Applied",
            pass.Continuous ? LightingActivity::Adjusting : LightingActivity::Idle,
            LightingActivityReason::None, false);
  if (pass.Continuous) hold_watch_.ReturnNow();
  return true;
}

core::Task<void> LightingController::IterateAsync(AdjustPass& pass, IFaceSampler& sampler,
                                                  core::CancellationToken token) {
  while (KeepsIterating(pass)) {
    // Step 1: a newer request or a change made elsewhere ends the pass.
    token.ThrowIfCancellationRequested();
    if (PendingIntervention()) throw core::OperationCanceled();
    PassMove move = PlanMove(pass);
    if (!move.Changes) {
      pass.Settled = pass.Moonlight;
      pass.Applied.Outcome = move.Solution.Outcome;
      co_return;
    }
    co_await MakeMoveAsync(pass, move, token);
    co_await ReadAfterMoveAsync(pass, move, sampler, token);
    if (move.ReadFailure) {
      co_await TakeBackFailedMoveAsync(pass, move, token);
      co_return;
    }
    const FaceSample after = LearnFromMove(pass, move);
    if (!move.FirstIteration && !WithinDeadbands(pass.Target, after) &&
        !ImprovesAppearance(pass.Target, pass.Reference, after, 0.001)) {
      if (StepMoonlightBack(pass, move)) continue;
      co_await TakeBackMoveAsync(pass, move, sampler, token);
      co_return;
    }
    KeepMove(pass, move, after);
  }
}

core::Task<bool> LightingController::AdjustAsync(std::shared_ptr<IFaceSampler> sampler,
                                                 ControllerList lights, LightingTarget target,
                                                 FaceSample sample, bool continuous,
                                                 core::CancellationToken token, bool fresh) {
  AdjustPass pass = BeginPass(std::move(lights), target, sample, continuous, fresh);
  std::exception_ptr failure;
  bool result = false;
  try {
    StartPass(pass);
    co_await IterateAsync(pass, *sampler, token);
    token.ThrowIfCancellationRequested();
    result = FinishPass(pass);
  } catch (...) {
    failure = std::current_exception();
  }
  LogAdjustment(pass.Target, pass.LastGood, pass.Lights, pass.Outcome, pass.Writes, pass.Gain);
  loop_.ToleranceSnapshot.reset();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace lumora::looks
