/*
 * Compares, prints, searches and checks the measured lighting profile and its records, and reads
 * it from JSON. FromJson parses the text, repairs a few light fields, then hands the result to
 * IsComplete, which works down through the lights, their colour scales, responses and knots using
 * the small Valid... checks. One failed check refuses the whole profile, and the caller sees only
 * a null pointer. Profiles and lights are shared through pointers to const, so code that changes
 * one copies it first. The order of checks matters, because several helpers dereference optionals
 * that their caller has already tested.
 */
#include "engine/looks/lighting_profile.h"

#include <cmath>
#include <set>

#include "engine/base/json/json_error.h"
#include "engine/core/model/record_text.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/looks_json.h"

namespace lumora::looks {

using core::LightCapabilities;
using core::RecordText;
using core::SameDouble;

// A number outside the enum falls past the switch and prints as digits, as in the three functions
// after it.
std::string ToString(ColourKind value) {
  switch (value) {
    case ColourKind::None:
      return "None";
    case ColourKind::Kelvin:
      return "Kelvin";
    case ColourKind::Hue:
      return "Hue";
  }
  return std::to_string(static_cast<int>(value));
}

std::string ToString(FaceSource value) {
  switch (value) {
    case FaceSource::Camera:
      return "Camera";
    case FaceSource::Simulated:
      return "Simulated";
  }
  return std::to_string(static_cast<int>(value));
}

std::string ToString(LightContribution value) {
  switch (value) {
    case LightContribution::Unknown:
      return "Unknown";
    case LightContribution::Contributing:
      return "Contributing";
    case LightContribution::Uncertain:
      return "Uncertain";
    case LightContribution::Noncontributing:
      return "Noncontributing";
  }
  return std::to_string(static_cast<int>(value));
}

std::string ToString(ExposureBasis value) {
  switch (value) {
    case ExposureBasis::Fixed:
      return "Fixed";
    case ExposureBasis::StepScaled:
      return "StepScaled";
    case ExposureBasis::PatternOnly:
      return "PatternOnly";
  }
  return std::to_string(static_cast<int>(value));
}

namespace {

// An absent list and an empty one are different. The four-iterator std::equal also returns false
// for lists of different length, so no size check is needed.
bool SameList(const std::optional<ValueList>& a, const std::optional<ValueList>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                    [](double x, double y) { return SameDouble(x, y); });
}

// Lists of shared records compare by the records they hold.
template <class T>
bool SamePointees(const std::vector<std::shared_ptr<const T>>& a,
                  const std::vector<std::shared_ptr<const T>>& b) {
  // The same pointer, or null on both sides, is equal without looking further; null against a
  // record is not.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x == y || (x && y && *x == *y); });
}

template <class T>
bool SamePointees(const std::optional<std::vector<std::shared_ptr<const T>>>& a,
                  const std::optional<std::vector<std::shared_ptr<const T>>>& b) {
  // Absent equals only absent; when both are present the overload above compares them in order.
  if (a.has_value() != b.has_value()) return false;
  return !a || SamePointees(*a, *b);
}

}  // namespace

bool operator==(const ColourStep& a, const ColourStep& b) {
  return SameDouble(a.Value, b.Value) && a.Chroma == b.Chroma;
}

std::string ColourStep::ToString() const {
  return RecordText("ColourStep").Field("Value", Value).Field("Chroma", Chroma).Done();
}

bool operator==(const LightColourScale& a, const LightColourScale& b) {
  return a.Output == b.Output && SameDouble(a.Scale, b.Scale);
}

std::string LightColourScale::ToString() const {
  return RecordText("LightColourScale").Field("Output", Output).Field("Scale", Scale).Done();
}

bool operator==(const LightDirection& a, const LightDirection& b) {
  return SameDouble(a.X, b.X) && SameDouble(a.Y, b.Y) && SameDouble(a.Z, b.Z);
}

std::string LightDirection::ToString() const {
  return RecordText("LightDirection").Field("X", X).Field("Y", Y).Field("Z", Z).Done();
}

// Covers more than ToString prints: CycleColourScales and ForColourPreset count here but are not
// in the text, so two lights can print alike and still differ.
bool operator==(const LightInfluence& a, const LightInfluence& b) {
  const auto same_rows = [](const auto& x, const auto& y) {
    if (x.has_value() != y.has_value()) return false;
    if (!x) return true;
    // A row may itself be absent, and matches only another absent row.
    return std::equal(x->begin(), x->end(), y->begin(), y->end(), [](const auto& r, const auto& s) {
      if (r.has_value() != s.has_value()) return false;
      return !r || SameList(r, s);
    });
  };
  const auto same_samples = [](const std::optional<SampleList>& x,
                               const std::optional<SampleList>& y) {
    if (x.has_value() != y.has_value()) return false;
    return !x || SamePointees(*x, *y);
  };
  return a.LightId == b.LightId && a.Name == b.Name && a.Capabilities == b.Capabilities &&
         a.AffectsFace == b.AffectsFace && SameList(a.PeakDeltaY, b.PeakDeltaY) &&
         SameDouble(a.MaxBrightness, b.MaxBrightness) &&
         SameList(a.KnotBrightness, b.KnotBrightness) && same_rows(a.KnotDeltaY, b.KnotDeltaY) &&
         a.ColourKind == b.ColourKind && SameDouble(a.ReferenceColour, b.ReferenceColour) &&
         a.ColourSteps == b.ColourSteps && a.Direction == b.Direction &&
         SameDouble(a.Strength, b.Strength) && a.Contribution == b.Contribution &&
         same_samples(a.Responses, b.Responses) &&
         SameDouble(a.MeasurementNoise, b.MeasurementNoise) &&
         SameDouble(a.MeasurementConfidence, b.MeasurementConfidence) &&
         SameDouble(a.LearnedScale, b.LearnedScale) && a.ColourScales == b.ColourScales &&
         a.CycleColourScales == b.CycleColourScales && a.ForColourPreset == b.ForColourPreset;
}

std::string LightInfluence::ToString() const {
  std::optional<std::vector<std::string>> responses;
  if (Responses) {
    responses.emplace();
    // A null sample becomes an empty string, so the later ones keep their positions in the list.
    for (const auto& s : *Responses) responses->push_back(s ? s->ToString() : std::string());
  }
  return RecordText("LightInfluence")
      .Field("LightId", LightId)
      .Field("Name", Name)
      .Field("Capabilities", Capabilities)
      .Field("AffectsFace", AffectsFace)
      .Field("PeakDeltaY", PeakDeltaY)
      .Field("MaxBrightness", MaxBrightness)
      .Field("KnotBrightness", KnotBrightness)
      .Field("KnotDeltaY", KnotDeltaY)
      .Field("ColourKind", ColourKind)
      .Field("ReferenceColour", ReferenceColour)
      .Field("ColourSteps", ColourSteps)
      .Field("Direction", Direction)
      .Field("Strength", Strength)
      .Field("Contribution", Contribution)
      .Field("Responses", responses)
      .Field("MeasurementNoise", MeasurementNoise)
      .Field("MeasurementConfidence", MeasurementConfidence)
      .Field("LearnedScale", LearnedScale)
      .Field("ColourScales", ColourScales)
      .Done();
}

// Rounds the hue to 5 degrees and the temperature to 100 K, so nearby colours share one bucket.
// The other fields stay as they are, which keeps outputs of different modes in different buckets.
LightOutput LightInfluence::ColourBucket(const LightOutput& output) {
  LightOutput bucket = output;
  // nearbyint rounds halves to even in the default rounding mode.
  if (bucket.HueDegrees) {
    // The fmod folds the top of the circle onto its start: 358 / 5 is 71.6, rounds to 72, gives
    // 360 and ends as 0, the same bucket as a hue of 1. A half goes to the even side, so 2.5 gives
    // 0 and 7.5 gives 10.
    bucket.HueDegrees = std::fmod(std::nearbyint(*bucket.HueDegrees / 5.0) * 5.0, 360.0);
  }
  if (bucket.TemperatureK) {
    // 3450 K gives 34.5, which rounds to 34 and so to 3400 K, while 3550 K gives 3600 K.
    bucket.TemperatureK = std::nearbyint(*bucket.TemperatureK / 100.0) * 100.0;
  }
  return bucket;
}

// Lights are compared by content but in order, so the same lights listed differently make unequal
// profiles.
bool operator==(const LightingProfile& a, const LightingProfile& b) {
  return a.Version == b.Version && a.Source == b.Source && a.MeasuredAt == b.MeasuredAt &&
         a.Ambient == b.Ambient && SameDouble(a.Noise, b.Noise) &&
         SameDouble(a.HeadYawDegrees, b.HeadYawDegrees) &&
         SameDouble(a.HeadPitchDegrees, b.HeadPitchDegrees) && SamePointees(a.Lights, b.Lights) &&
         a.Camera == b.Camera && a.SubjectReference == b.SubjectReference &&
         a.ReferenceStatistics == b.ReferenceStatistics && a.ExposureBasis == b.ExposureBasis;
}

std::string LightingProfile::ToString() const {
  std::optional<std::vector<std::string>> lights;
  if (Lights) {
    lights.emplace();
    for (const auto& l : *Lights) lights->push_back(l ? l->ToString() : std::string());
  }
  return RecordText("LightingProfile")
      .Field("Version", Version)
      .Field("Source", Source)
      .Field("MeasuredAt", MeasuredAt)
      .Field("Ambient", Ambient)
      .Field("Noise", Noise)
      .Field("HeadYawDegrees", HeadYawDegrees)
      .Field("HeadPitchDegrees", HeadPitchDegrees)
      .Field("Lights", lights)
      .Field("Camera", Camera)
      .Field("SubjectReference", SubjectReference)
      .Field("ReferenceStatistics", ReferenceStatistics)
      .Field("ExposureBasis", ExposureBasis)
      .Field("RequiresCameraCalibration", RequiresCameraCalibration())
      .Done();
}

// Scans the list in order, skipping null entries, and returns null when there is no list or no
// match. In a profile that passed IsComplete ids are unique, so the first match is the only one.
InfluencePtr LightingProfile::Find(std::string_view light_id) const {
  if (!Lights) return nullptr;
  for (const auto& influence : *Lights) {
    if (influence && influence->LightId == light_id) return influence;
  }
  return nullptr;
}

// A simulated profile matches whatever camera is given, even none. For a camera profile, an
// identity missing on either side counts as a mismatch.
bool LightingProfile::MatchesCamera(const std::optional<CameraCaptureIdentity>& identity) const {
  if (Source == FaceSource::Simulated) return true;
  if (!identity || !Camera || !Camera->Identity) return false;
  return *identity == *Camera->Identity;
}

// Returns a profile whose lights are marked for a colour look, leaving the given one untouched.
// When nothing has to change, the same pointer comes back: a null profile, a look that is not a
// colour preset, no light list, or lights that are all marked already.
ProfilePtr LightingProfile::ForPreset(const ProfilePtr& profile, std::string_view look_id) {
  if (!profile || !LightingPresets::IsColourPreset(look_id) || !profile->Lights) return profile;
  const auto& lights = *profile->Lights;
  // Null entries are passed over and an empty list satisfies the test, so neither causes a copy.
  if (std::all_of(lights.begin(), lights.end(),
                  [](const InfluencePtr& l) { return !l || l->ForColourPreset; })) {
    return profile;
  }
  auto copy = std::make_shared<LightingProfile>(*profile);
  std::vector<InfluencePtr> marked;
  marked.reserve(lights.size());
  for (const auto& l : lights) {
    if (!l) {
      marked.push_back(l);
      continue;
    }
    // The copied profile still points to the same lights as the old one, so each light needs its
    // own copy before the mark is set.
    auto m = std::make_shared<LightInfluence>(*l);
    m->ForColourPreset = true;
    marked.push_back(std::move(m));
  }
  copy->Lights = std::move(marked);
  return copy;
}

// Compares what tones the lights end up with, not how they were given. ExplicitTones is cleared in
// both copies so it cannot make them differ, and the lists from Tones() are then compared on the
// untouched originals.
bool LightingProfile::SameCapabilities(const LightCapabilities& a, const LightCapabilities& b) {
  LightCapabilities x = a;
  LightCapabilities y = b;
  x.ExplicitTones.reset();
  y.ExplicitTones.reset();
  return x == y && a.Tones() == b.Tones();
}

std::string LightingProfile::ToJson() const { return json::ToJson(*this); }

// ---- Checks ----

bool LightingProfile::Finite(double v) { return std::isfinite(v); }

bool LightingProfile::Unit(double v) { return Finite(v) && v >= 0 && v <= 1; }

// Needs one finite value for each face region but sets no sign, as the shadow and highlight deltas
// of a response may be negative.
bool LightingProfile::ValidSignedValues(const std::optional<ValueList>& values) {
  return values && values->size() == kRegionCount &&
         std::all_of(values->begin(), values->end(), Finite);
}

// The same as ValidSignedValues, but a negative value is refused; it is used for PeakDeltaY.
bool LightingProfile::ValidValues(const std::optional<ValueList>& values) {
  return values && values->size() == kRegionCount &&
         std::all_of(values->begin(), values->end(), [](double v) { return Finite(v) && v >= 0; });
}

// Channels have no upper limit here; only negative and non-finite ones are refused.
bool LightingProfile::ValidRgb(const std::optional<RgbList>& values) {
  const auto ok = [](double v) { return Finite(v) && v >= 0; };
  return values && values->size() == kRegionCount &&
         std::all_of(values->begin(), values->end(),
                     [&](const util::LinearRgb& c) { return ok(c.R) && ok(c.G) && ok(c.B); });
}

// The list needs a place for each region, though a region without statistics may be empty. Those
// present must be in order: shadow 0.1, median 0.3 and highlight 0.2 are refused, while equal
// values pass.
bool LightingProfile::ValidStatistics(const std::optional<StatisticsList>& values) {
  return values && values->size() == kRegionCount &&
         std::all_of(values->begin(), values->end(), [](const std::optional<RegionStatistics>& s) {
           if (!s) return true;
           return Finite(s->ShadowY) && Finite(s->MedianY) && Finite(s->HighlightY) &&
                  0 <= s->ShadowY && s->ShadowY <= s->MedianY && s->MedianY <= s->HighlightY &&
                  Unit(s->Coverage) && Unit(s->DarkClippedFraction) &&
                  Unit(s->BrightClippedFraction);
         });
}

namespace {

// An enum can hold a number outside its named values, so the range is tested on the integer. A
// state numbered above 5 is refused until this bound is raised.
bool DefinedState(CameraControlState s) {
  return static_cast<int>(s) >= 0 && static_cast<int>(s) <= 5;
}
bool DefinedControl(core::ToneControl c) {
  return static_cast<int>(c) >= 0 && static_cast<int>(c) <= 2;
}
// Empty text is blank too, since the search then finds nothing.
bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

}  // namespace

bool LightingProfile::ValidControl(const std::optional<CameraControlStatus>& status) {
  return status && DefinedState(status->State) && (!status->Value || Finite(*status->Value));
}

// Limits are optional, but a maximum needs a minimum at or below it, so a maximum alone is refused
// and a minimum alone passes.
bool LightingProfile::ValidCapabilities(const LightCapabilities& c) {
  if (c.MinTemperatureK && !(Finite(*c.MinTemperatureK) && *c.MinTemperatureK > 0)) return false;
  if (c.MaxTemperatureK && !(Finite(*c.MaxTemperatureK) && c.MinTemperatureK &&
                             *c.MinTemperatureK <= *c.MaxTemperatureK)) {
    return false;
  }
  if (c.TemperatureStepK && !(Finite(*c.TemperatureStepK) && *c.TemperatureStepK > 0)) {
    return false;
  }
  for (const auto& tone : c.Tones()) {
    if (Blank(tone.Id) || !DefinedControl(tone.Control)) return false;
  }
  return true;
}

// Checks an output against what the light can do. An output with neither mode nor colour passes; a
// mode must be among the light's tones, and a colour must suit the control of that tone.
bool LightingProfile::ValidOutput(const std::optional<LightOutput>& output,
                                  const LightCapabilities& capabilities) {
  if (!output) return false;
  std::optional<core::ToneOption> tone;
  if (output->Mode) {
    for (const auto& t : capabilities.Tones()) {
      if (t.Id == *output->Mode) {
        tone = t;
        break;
      }
    }
    if (!tone) return false;
  }
  const int colours =
      (output->TemperatureK ? 1 : 0) + (output->HueDegrees ? 1 : 0) + (output->Rgbw ? 1 : 0);
  // At most one of temperature, hue and Rgbw may be set, and it needs a mode. This is also what
  // lets the checks below dereference tone. Tint is not counted, so it may go with a colour or
  // stand alone.
  if (colours > 1 || (colours == 1 && !tone)) return false;
  if (const auto& k = output->TemperatureK) {
    if (!Finite(*k) || *k <= 0 || tone->Control != core::ToneControl::Temperature) return false;
    if (capabilities.MinTemperatureK && *k < *capabilities.MinTemperatureK) return false;
    if (capabilities.MaxTemperatureK && *k > *capabilities.MaxTemperatureK) return false;
  }
  if (const auto& h = output->HueDegrees) {
    // Both 0 and 360 are accepted; ColourBucket later folds them together.
    if (!Finite(*h) || *h < 0 || *h > 360 || tone->Control != core::ToneControl::Hue) return false;
  }
  if (const auto& t = output->Tint) {
    // Tint depends on the light's HasTint and not on the chosen tone.
    if (!capabilities.HasTint || !Finite(*t) || *t < -100 || *t > 100) return false;
  }
  if (const auto& l = output->Rgbw) {
    if (tone->Control != core::ToneControl::Rgbw) return false;
    for (double v : {l->Red, l->Green, l->Blue, l->White}) {
      if (!Finite(v) || v < 0 || v > 100) return false;
    }
  }
  return true;
}

namespace {

// Asks for a full identity with a non-zero size and frame rate, and for valid exposure and white
// balance controls. Called only when the profile has a camera.
bool CameraComplete(const CameraSampleMetadata& camera) {
  const auto& id = camera.Identity;
  if (!id || Blank(id->CameraId) || Blank(id->PixelFormat) || id->Width < 1 || id->Height < 1) {
    return false;
  }
  if (id->FrameRateNumerator == 0u || id->FrameRateDenominator == 0u) return false;
  return camera.Controls && LightingProfile::ValidControl(camera.Controls->Exposure) &&
         LightingProfile::ValidControl(camera.Controls->WhiteBalance);
}

// At most 1024 colour scales, each of a valid output of its own colour bucket, within [0.5, 2].
bool ColourScalesComplete(const LightInfluence& l, const LightCapabilities& caps) {
  using P = LightingProfile;
  if (!l.ColourScales || l.ColourScales->size() > 1024) return false;
  std::vector<LightOutput> buckets;
  for (const auto& scale : *l.ColourScales) {
    // The output is checked before it is bucketed, so the rounding works on finite numbers.
    if (!scale || !P::ValidOutput(scale->Output, caps)) return false;
    LightOutput bucket = LightInfluence::ColourBucket(*scale->Output);
    // Two scales for one bucket would leave it unclear which applies. With all else equal, hues
    // 358 and 1 both land in bucket 0, so the second is refused.
    if (std::find(buckets.begin(), buckets.end(), bucket) != buckets.end()) return false;
    buckets.push_back(std::move(bucket));
    if (!P::Finite(scale->Scale) || scale->Scale < 0.5 || scale->Scale > 2) return false;
  }
  return true;
}

// Expects Responses to be present, which InfluenceComplete tests first.
bool ResponsesComplete(const LightInfluence& l, const LightCapabilities& caps) {
  using P = LightingProfile;
  for (const auto& sample : *l.Responses) {
    if (!sample || !P::ValidOutput(sample->Output, caps)) return false;
    // Brightness may equal MaxBrightness. That limit is itself checked only after this function
    // returns, so a non-finite one is caught there and not here.
    if (!P::Finite(sample->Brightness) || sample->Brightness < 0 ||
        sample->Brightness > l.MaxBrightness || sample->Band < 0) {
      return false;
    }
    if (!P::ValidRgb(sample->Delta) || !P::Finite(sample->Noise) || sample->Noise < 0 ||
        !P::Unit(sample->Confidence) || !P::ValidStatistics(sample->Statistics) ||
        !P::ValidSignedValues(sample->ShadowDelta) ||
        !P::ValidSignedValues(sample->HighlightDelta)) {
      return false;
    }
  }
  return true;
}

// The brightness knots rise strictly within the light's range; each region's row of the same
// length never falls.
bool KnotsComplete(const LightInfluence& l) {
  using P = LightingProfile;
  // Both dereferences rely on InfluenceComplete having found the lists present.
  const ValueList& knots = *l.KnotBrightness;
  const auto& rows = *l.KnotDeltaY;
  // Two empty lists mean the light has no knots, which is valid. If just one is empty, the next
  // line refuses it.
  if (knots.empty() && rows.empty()) return true;
  if (knots.size() < 2 || rows.size() != kRegionCount) return false;
  for (std::size_t i = 0; i < knots.size(); ++i) {
    const double k = knots[i];
    // Equal neighbours are refused: 0, 50, 100 passes and 0, 50, 50 does not.
    if (!P::Finite(k) || k < 0 || k > l.MaxBrightness || (i > 0 && !(k > knots[i - 1]))) {
      return false;
    }
  }
  for (const auto& row : rows) {
    if (!row || row->size() != knots.size()) return false;
    for (std::size_t i = 0; i < row->size(); ++i) {
      const double v = (*row)[i];
      // Unlike the knots, a row may stay level: 0, 0.1, 0.1 passes, and 0, 0.2, 0.1 does not.
      if (!P::Finite(v) || v < 0 || (i > 0 && v < (*row)[i - 1])) return false;
    }
  }
  return true;
}

// Checks one light, moving from presence to ranges to the nested lists. The id is left to
// IsComplete, which needs to see all lights to find a repeated one.
bool InfluenceComplete(const LightInfluence& l) {
  using P = LightingProfile;
  const auto contribution = static_cast<int>(l.Contribution);
  // Capabilities must be known to be present before the reference to them is taken on the next
  // line.
  if (!l.Name || !l.Capabilities || contribution < 0 || contribution > 3) return false;
  const LightCapabilities& caps = *l.Capabilities;
  if (!P::Finite(l.Strength) || l.Strength < 0 || !P::Finite(l.MeasurementNoise) ||
      l.MeasurementNoise < 0 || !P::Unit(l.MeasurementConfidence)) {
    return false;
  }
  if (!l.Responses || l.Responses->size() > 4096) return false;
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(l.LearnedScale >= 0.5 && l.LearnedScale <= 2)) return false;
  if (l.ReferenceColour && !P::Finite(*l.ReferenceColour)) return false;
  if (!ColourScalesComplete(l, caps)) return false;
  if (l.Direction &&
      !(P::Finite(l.Direction->X) && P::Finite(l.Direction->Y) && P::Finite(l.Direction->Z))) {
    return false;
  }
  if (!P::ValidCapabilities(caps)) return false;
  if (!ResponsesComplete(l, caps)) return false;
  // Absent tone entries cannot be read into the list; the reader refuses them.
  const auto kind = static_cast<int>(l.ColourKind);
  if (kind < 0 || kind > 2) return false;
  if (!P::Finite(l.MaxBrightness) || l.MaxBrightness <= 0 || l.MaxBrightness > 100) return false;
  if (!P::ValidValues(l.PeakDeltaY)) return false;
  // These lists may be empty but not absent, and KnotsComplete and the loop below dereference
  // them.
  if (!l.KnotBrightness || !l.KnotDeltaY || !l.ColourSteps) return false;
  if (!KnotsComplete(l)) return false;
  for (const auto& step : *l.ColourSteps) {
    if (!step || !P::Finite(step->Value) || !P::ValidRgb(step->Chroma)) return false;
  }
  return true;
}

}  // namespace

// Decides whether a profile can be used as it stands. Version is not looked at here; FromJson
// tests it separately.
bool LightingProfile::IsComplete(const LightingProfile& p) {
  const auto source = static_cast<int>(p.Source);
  const auto basis = static_cast<int>(p.ExposureBasis);
  if (source < 0 || source > 1 || basis < 0 || basis > 2 || !ValidRgb(p.Ambient) || !p.Lights ||
      !Finite(p.Noise) || p.Noise < 0 || !Finite(p.HeadYawDegrees) || !Finite(p.HeadPitchDegrees)) {
    return false;
  }
  if (!p.SubjectReference || !p.ReferenceStatistics) return false;
  // The subject reference and the statistics may be empty, but once they hold something they must
  // cover each region.
  if (!p.SubjectReference->empty() && !ValidRgb(p.SubjectReference)) return false;
  if (!p.ReferenceStatistics->empty() && !ValidStatistics(p.ReferenceStatistics)) return false;
  if (p.Camera && !CameraComplete(*p.Camera)) return false;
  std::set<std::string, std::less<>> seen;
  for (const auto& influence : *p.Lights) {
    // The insert fails on an id already seen, so a repeated light refuses the profile. Ids that
    // differ in case count as different.
    if (!influence || Blank(influence->LightId) || !seen.insert(influence->LightId).second) {
      return false;
    }
    if (!InfluenceComplete(*influence)) return false;
  }
  return true;
}

// Turns stored text into a checked profile, or null for empty text, JSON null, an unknown version,
// a failed check or an error while reading. Repairs run before IsComplete, which would otherwise
// refuse the lights they mend.
ProfilePtr LightingProfile::FromJson(std::string_view text) {
  if (text.empty()) return nullptr;
  try {
    const boost::json::value document = json::Parse(text);
    if (document.is_null()) return nullptr;
    LightingProfile profile = json::ReadJson<LightingProfile>(document, "profile");
    if (profile.Lights) {
      std::vector<InfluencePtr> repaired;
      repaired.reserve(profile.Lights->size());
      for (const auto& l : *profile.Lights) {
        if (!l) {
          // A null light is kept rather than dropped, so IsComplete still refuses the profile.
          repaired.push_back(l);
          continue;
        }
        // Tells whether the scales can stay as they are. Null entries pass here and also survive
        // the erase below, which leaves their refusal to ColourScalesComplete.
        const bool keep_scales =
            !l->ColourScales ||
            std::all_of(l->ColourScales->begin(), l->ColourScales->end(),
                        [](const auto& s) { return !s || (s->Scale >= 0.5 && s->Scale <= 2); });
        // A light that needs no repair is shared and not copied.
        if (l->ColourScales && keep_scales && l->LearnedScale != 0) {
          repaired.push_back(l);
          continue;
        }
        auto copy = std::make_shared<LightInfluence>(*l);
        // ColourScalesComplete needs a list, so an absent one becomes empty.
        if (!copy->ColourScales) copy->ColourScales.emplace();
        // Drops single scales outside 0.5 to 2 instead of losing the whole profile: 2.5 goes and 2
        // stays. The negated test drops NaN too.
        std::erase_if(*copy->ColourScales,
                      [](const auto& s) { return s && !(s->Scale >= 0.5 && s->Scale <= 2); });
        // Only an exact 0 becomes the neutral 1. Another value out of range, such as 0.3, is left
        // alone and makes InfluenceComplete refuse the light.
        if (copy->LearnedScale == 0) copy->LearnedScale = 1;
        repaired.push_back(std::move(copy));
      }
      profile.Lights = std::move(repaired);
    }
    if (profile.Version != 1 && profile.Version != 2) return nullptr;
    if (!IsComplete(profile)) return nullptr;
    // Both accepted versions leave here as 2, so later code meets a single version from this path.
    profile.Version = 2;
    return std::make_shared<const LightingProfile>(std::move(profile));
  } catch (const std::exception&) {
    // Malformed JSON and fields that cannot be read end here as null, so callers need to test the
    // pointer and not catch those errors.
    return nullptr;
  }
}

}  // namespace lumora::looks
