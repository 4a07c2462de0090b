/*
 * Copies the present state of a Looks page into a plain LightingSnapshot record. SnapshotFrom
 * drives the work: small helpers turn the page's lists into item lists, Text supplies the display
 * wording, and ToString turns enum values into strings. The page is read through a const
 * reference, while values the page does not hold, such as the revision and the disc area's size,
 * arrive in SnapshotArgs. Discs and the tracked face are added near the end, on the condition that
 * the flyout is ready. Some fields are computed from fields already written to the record, so the
 * order of assignments in SnapshotFrom matters.
 */
#include "engine/looks/host/lighting_snapshot_from.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/looks/face_orbit.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/page/intelligent_lighting_text.h"
#include "engine/looks/page/page_rules.h"

namespace lumora::looks {
namespace {

using Text = IntelligentLightingText;

// Takes the place of the page's own status while the source is the camera and its sampler has
// reported failure.
constexpr char kSamplerFailedStatus[] = "Couldn't start face tracking.";

// Null cameras are skipped, so the result can be shorter than the page's list and an index into
// one is not an index into the other.
std::vector<CameraItem> CameraItems(const IntelligentLightingViewModel& page) {
  std::vector<CameraItem> items;
  items.reserve(page.Cameras().size());
  for (const auto& camera : page.Cameras()) {
    if (camera) items.push_back({camera->Id(), camera->Name()});
  }
  return items;
}

// The sample's steady time stamp as wall time, read on the clock it was taken on.
std::optional<std::chrono::system_clock::time_point> WallTimeOf(
    const std::optional<FaceSample>& sample, const core::IClock& clock) {
  if (!sample) return std::nullopt;
  // The steady stamp has no calendar meaning, so the sample's age is taken first and then
  // subtracted from the wall time. A sample 3 s old with the wall clock at 12:00:10 gives
  // 12:00:07.
  const auto age = clock.Now() - sample->Timestamp;
  // The age may carry a different resolution from the system clock's, so the cast brings the
  // difference back to the return type.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock.WallNow() - age);
}

std::vector<RegionItem> RegionItems(const IntelligentLightingViewModel& page) {
  const auto& interactive = page.InteractiveRegions();
  const auto& highlights = page.RegionHighlights();
  const auto& readings = page.RegionColours();
  // A view of the page's readings, not a copy. Without readings it is empty, and Text::Reading
  // then has to word the missing value for each region.
  const std::span<const util::Lab> colours =
      readings ? std::span<const util::Lab>(*readings) : std::span<const util::Lab>();
  std::vector<RegionItem> items;
  items.reserve(kRegionCount);
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const auto region = static_cast<FaceRegion>(i);
    // Each index is checked against its own list because either may hold fewer than kRegionCount
    // entries. A region past the end counts as not interactive with a highlight of 0.
    items.push_back({.Name = Text::RegionName(region),
                     .Reading = Text::Reading(colours, region),
                     .Interactive = i < interactive.size() && interactive[i],
                     .Highlight = i < highlights.size() ? highlights[i] : 0});
  }
  return items;
}

std::vector<LightItem> LightItems(const IntelligentLightingViewModel& page) {
  std::vector<LightItem> items;
  items.reserve(page.LightRows().size());
  for (const auto& row : page.LightRows()) {
    const auto colour = row->DisplayColour();
    items.push_back({.Id = row->Id(),
                     .Name = row->Name(),
                     .AffectsFace = row->AffectsFace(),
                     .Measured = row->IsMeasured(),
                     .Included = row->IsIncluded(),
                     .CanControl = row->CanControl(),
                     .Colour = LightingSnapshot::Hex(colour.R, colour.G, colour.B),
                     .Mark = row->Mark(),
                     .InclusionName = Text::InclusionName(row->Name())});
  }
  return items;
}

std::vector<SliderItem> SliderItems(const IntelligentLightingViewModel& page) {
  std::vector<SliderItem> items;
  items.reserve(page.Sliders().size());
  for (const auto& row : page.Sliders()) {
    // Read once, so the written kind, the header and the accessible tone name of one slider agree.
    // Any kind other than Hue gets the colour temperature header.
    const ColourKind kind = row->ToneKind();
    items.push_back({.LightId = row->LightId(),
                     .Name = row->Name(),
                     .ToneKind = ToString(kind),
                     .ToneMinimum = row->ToneMinimum(),
                     .ToneMaximum = row->ToneMaximum(),
                     .Brightness = row->Brightness(),
                     .Tone = row->Tone(),
                     .ToneHeader = kind == ColourKind::Hue ? "Hue" : "Colour temperature",
                     .BrightnessName = row->Name() + " brightness",
                     .ToneName = Text::ToneName(row->Name(), kind)});
  }
  return items;
}

std::vector<CardItem> CardItems(const IntelligentLightingViewModel& page) {
  std::vector<CardItem> items;
  items.reserve(page.PresetCards().size());
  for (const auto& card : page.PresetCards()) {
    // KeySide is dereferenced after its own test and not on the word of HasKeySide: a card can
    // offer a key side while none is set, and the item then carries null.
    items.push_back(
        {.Id = card.Id,
         .Name = card.Name,
         .IsAvailable = card.IsAvailable,
         .Reason = card.Reason,
         .IsSelected = card.IsSelected,
         .HasKeySide = card.HasKeySide,
         .KeySide = card.KeySide ? std::optional(ToString(*card.KeySide)) : std::nullopt,
         .IsLeftAvailable = card.IsLeftAvailable,
         .IsRightAvailable = card.IsRightAvailable,
         .IsApplying = card.IsApplying});
  }
  return items;
}

// The looks come from the fixed preset list and not from the page, so this list does not change
// with the page's state, unlike the cards.
std::vector<PresetItem> PresetItems() {
  std::vector<PresetItem> items;
  for (const auto& look : LightingPresets::Looks()) items.push_back({look.Id, look.Name});
  return items;
}

std::vector<MeasurementNoteItem> NoteItems() {
  std::vector<MeasurementNoteItem> items;
  for (const auto& note : Text::MeasurementNotes()) items.push_back({note.Title, note.Text});
  return items;
}

std::string PresetName(const IntelligentLightingViewModel& page) {
  return page.SelectedPresetName();
}

}  // namespace

// Region indexes and outline order are kept, and an empty outline stays in the list as an empty
// entry, so the item has the same shape as the face.
TrackedFaceItem TrackedFaceItemOf(const TrackedFace& face) {
  TrackedFaceItem item{.Width = face.Width, .Height = face.Height, .Timestamp = face.Timestamp};
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    auto& outlines = item.Regions[r];
    outlines.reserve(face.Regions[r].size());
    for (const auto& outline : face.Regions[r]) {
      auto& points = outlines.emplace_back();
      points.reserve(outline.size());
      for (const auto& p : outline) points.push_back({p.X, p.Y});
    }
  }
  return item;
}

std::vector<DiscItem> PlaceDiscs(const IntelligentLightingViewModel& page, double width,
                                 double height) {
  // Also refuses NaN sizes.
  if (!(width > 0) || !(height > 0)) return {};
  // A light not yet measured is not editable, so a first measurement would show no discs if the
  // editable lights were used throughout.
  const auto lights = page.IsMeasuring() ? page.MeasuringLights() : page.EditableLights();
  std::vector<IntelligentLightingViewModel::RowPtr> rows;
  for (const auto& light : lights) {
    if (!light) continue;
    const std::string id = light->Id();
    // The first row with the light's id wins and the search stops there, so a light adds at most
    // one disc. A light without a row is dropped, and the lights' order decides the discs' order,
    // not the rows' order.
    for (const auto& row : page.LightRows()) {
      if (row->Id() != id) continue;
      rows.push_back(row);
      break;
    }
  }
  // Kept parallel to rows, including the empty directions. Leaving those out would shift the
  // indexes and give later lights another light's point.
  std::vector<std::optional<LightDirection>> directions;
  directions.reserve(rows.size());
  for (const auto& row : rows) directions.push_back(row->Direction());
  // Lights without a direction are placed too, in a column at the left. In an area of 400 x 60 the
  // first two of them land at (25, 25) and (25, 69).
  const auto points = LightDiscLayout::Place(directions, width, height);
  std::vector<DiscItem> discs;
  discs.reserve(rows.size());
  // Bounded by both lists, so a layout that returned fewer points than rows would shorten the
  // result and not be read past its end.
  for (std::size_t i = 0; i < rows.size() && i < points.size(); ++i) {
    discs.push_back({.Id = rows[i]->Id(),
                     .X = points[i].X,
                     .Y = points[i].Y,
                     .Queued = !rows[i]->Direction().has_value()});
  }
  return discs;
}

LightingSnapshot SnapshotFrom(const IntelligentLightingViewModel& page, const SnapshotArgs& args) {
  const auto region = page.SelectedRegion();
  // With no region selected the default controls stand in, which leaves the four CanSet fields
  // false further down.
  const RegionToneControls controls =
      region ? page.GetRegionToneControls(*region) : RegionToneControls{};
  const auto& controller = page.Controller();

  LightingSnapshot s;
  s.Revision = args.Revision;
  // CameraSamplerReady is an optional bool. An empty one does not equal false, so a sampler that
  // has not answered yet leaves the page's own status in place.
  s.Status = page.Source() == FaceSource::Camera && page.CameraSamplerReady() == false
                 ? kSamplerFailedStatus
                 : page.Status();
  s.Source = ToString(page.Source());
  for (const FaceSource source : page.Sources()) s.Sources.push_back(ToString(source));
  s.Cameras = CameraItems(page);
  if (const auto& selected = page.SelectedCamera()) s.SelectedCameraId = selected->Id();
  s.IsCameraPreviewOn = page.IsCameraPreviewOn();
  s.CameraSamplerReady = page.CameraSamplerReady();
  s.IsBusy = page.IsBusy();
  s.IsMeasuring = page.IsMeasuring();
  s.CanMeasureAgain = page.CanMeasureAgain();
  s.ProgressText = page.ProgressText();
  s.ProgressFraction = page.ProgressFraction();
  s.CanApplyOnce = page.CanApplyOnce();
  s.CanStartContinuous = page.CanStartContinuous();
  s.CanStopContinuous = page.CanStopContinuous();
  s.IsContinuousPaused = page.IsContinuousPaused();
  s.HoldCameraSettings = page.HoldCameraSettings();
  s.CanChangeCameraSettings = page.CanChangeCameraSettings();
  s.CanAdjustSliders = page.CanAdjustSliders();
  s.ExposureUnlocked = page.ExposureUnlocked();
  s.NeedsMeasurement = page.NeedsMeasurement();
  s.RecommendsMeasurement = page.RecommendsMeasurement();
  // Reads the two fields set just above from the record itself, so it has to stay after them.
  s.ShowRemeasure = s.NeedsMeasurement || s.RecommendsMeasurement;
  s.CalibrationReason = page.CalibrationReason();
  s.BrightnessErrorText = Text::BrightnessErrorText(page.BrightnessError());
  s.ColourErrorText = Text::ColourErrorText(page.ColourError());
  s.StructureErrorText = Text::StructureErrorText(page.StructureError());
  s.Intensity = page.Intensity();
  s.IntensityText = Text::IntensityText(s.Intensity);
  s.SelectedPresetName = PresetName(page);
  s.Presets = PresetItems();
  s.Lights = LightItems(page);
  s.ReadingsLabel = Text::ReadingsLabel(WallTimeOf(page.Sample(), page.Clock()));
  // True when there are region colours but no face sample behind them, as when they are worked out
  // from a stored profile. The optional is tested before its contents are.
  s.Predicted = !page.Sample() && page.RegionColours() && !page.RegionColours()->empty();
  s.Regions = RegionItems(page);
  // The region's index, with -1 for no selection, since 0 is already the forehead.
  s.SelectedRegion = region ? static_cast<std::int32_t>(*region) : -1;
  s.RegionEditorId = args.RegionEditorId;
  s.Sliders = SliderItems(page);
  s.FlyoutReady = args.FlyoutReady;
  s.HasProfile = controller.Profile() != nullptr;
  s.CanReopenOnLooks = page.CanReopenOnLooks();
  s.SuccessfulMeasurements = page.SuccessfulMeasurements();
  s.CanApplyDefault = page.CanApplyDefaultPreset();
  s.DefaultPresetId = page.DefaultPresetId();
  s.State = ToString(page.LineState().State);
  s.Headline = page.Headline();
  s.ActivityStatus = page.ActivityStatus();
  s.PreviewNotice = page.PreviewNotice();
  s.StateActionLabel = Text::ActionLabel(page.StateAction());
  s.MeasurementSummary = page.MeasurementSummary();
  s.MeasurementPlanText = page.MeasurementPlanText();
  s.ShouldChooseMeasurementLights = page.ShouldChooseMeasurementLights();
  const auto& measuring = page.MeasuringLight();
  s.MeasuringHeadline = Text::MeasuringHeadline(measuring);
  s.MeasuringDetail = page.MeasuringDetail();
  if (measuring) s.MeasuringLightId = measuring->Id;
  s.AllLightsIncluded = page.AllLightsIncluded();
  s.MeasurementNotes = NoteItems();
  s.IsCameraFormatVerified = page.IsCameraFormatVerified();
  s.Cards = CardItems(page);
  if (region) {
    s.SelectedRegionIntensity = page.GetRegionIntensity(*region);
    if (const auto tone = page.GetRegionTone(*region)) s.SelectedRegionTone = ToString(*tone);
  }
  s.CanSetRegionTone = controls.CanSetTone;
  s.CanSetRegionNeutralTone = controls.CanSetNeutralTone;
  s.CanSetRegionColour = controls.CanSetColour;
  s.CanSetRegionSaturation = controls.CanSetSaturation;
  // Hue and saturation stay null unless the region reports a colour. The CanSet fields above are
  // independent of this: a colour may be settable while none is showing.
  if (controls.HasColour) {
    s.SelectedRegionHue = controls.Hue;
    s.SelectedRegionSaturation = controls.Saturation;
  }
  if (args.FlyoutReady) {
    s.Discs = PlaceDiscs(page, args.DiscAreaWidth, args.DiscAreaHeight);
    if (const auto& cameras = page.CameraService()) {
      const auto& sample = page.Sample();
      // The sample is passed by address, or as null when the page has none. An empty result leaves
      // the tracked face null, for example when the camera's latest frame has another size than
      // the sampled one.
      if (const auto face = TrackedFace::From(sample ? &*sample : nullptr, *cameras, page.Clock()))
        s.TrackedFace = TrackedFaceItemOf(*face);
    }
  }
  // Tolerances are kept as fractions and written as percentages, so 0.1 becomes 10.
  s.BrightnessTolerancePercent = controller.Tolerances().Brightness * 100.0;
  s.ColourTolerancePercent = controller.Tolerances().Colour * 100.0;
  return s;
}

}  // namespace lumora::looks
