/*
 * Turns a LightingSnapshot into the text of one JSON object. WriteLightingSnapshot builds a new
 * SnapshotWriter for each call, and its Write goes through the snapshot from top to bottom,
 * handing the fields to small helpers that append to one shared JsonWriter, so the order of the
 * calls is the order of the keys. An empty optional becomes null and keeps its key. NaN and
 * infinity, which JSON can't express, are replaced by 0 or null, and WarnNonFinite logs that once
 * per name through a set that outlives the calls.
 */
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <string_view>

#include "engine/base/json/json_writer.h"
#include "engine/core/log/app_log.h"
#include "engine/looks/host/lighting_snapshot.h"

namespace lumora::looks {
namespace {

// One Warning per key and process: a page stuck on a bad number would flood the log otherwise.
void WarnNonFinite(std::string_view key, std::string_view written) {
  // Never destroyed: the owner thread may still publish while statics are torn down at exit.
  static auto* mu = new std::mutex;
  // Holds names, not values: once "sliders.tone" is in the set, later bad tones of any slider in
  // any snapshot are still replaced, but no longer logged.
  static auto* warned = new std::set<std::string, std::less<>>;
  {
    // The lock covers the set alone and ends with the block, so nobody waits for it while the
    // message is formatted and logged. emplace tells whether the name was new, which makes the
    // check and the insertion one step.
    std::lock_guard lock(*mu);
    if (!warned->emplace(key).second) return;
  }
  core::AppLog::Warning(
      "lighting",
      fmt::format("Lighting snapshot: non-finite value in '{}' written as {}", key, written));
}

class SnapshotWriter {
 public:
  // The order of the statements is the order of the keys, which the reader relies on. A new field
  // needs its line at the right place here, and the test's key list and
  // LightingSnapshot::kKeyCount must change with it. The document grows in w_ until Take hands it
  // out, so an instance serves for one call.
  std::string Write(const LightingSnapshot& s) {
    w_.BeginObject();
    Int("revision", s.Revision);
    Str("status", s.Status);
    Str("source", s.Source);
    List("sources", s.Sources, [this](const std::string& source) { w_.String(source); });
    List("cameras", s.Cameras, [this](const auto& c) { Named(c.Id, c.Name); });
    OptStr("selectedCameraId", s.SelectedCameraId);
    Bool("isCameraPreviewOn", s.IsCameraPreviewOn);
    OptBool("cameraSamplerReady", s.CameraSamplerReady);
    Bool("isBusy", s.IsBusy);
    Bool("isMeasuring", s.IsMeasuring);
    Bool("canMeasureAgain", s.CanMeasureAgain);
    Str("progressText", s.ProgressText);
    Num("progressFraction", "progressFraction", s.ProgressFraction);
    Bool("canApplyOnce", s.CanApplyOnce);
    Bool("canStartContinuous", s.CanStartContinuous);
    Bool("canStopContinuous", s.CanStopContinuous);
    Bool("isContinuousPaused", s.IsContinuousPaused);
    Bool("holdCameraSettings", s.HoldCameraSettings);
    Bool("canChangeCameraSettings", s.CanChangeCameraSettings);
    Bool("canAdjustSliders", s.CanAdjustSliders);
    Bool("exposureUnlocked", s.ExposureUnlocked);
    Bool("needsMeasurement", s.NeedsMeasurement);
    Bool("recommendsMeasurement", s.RecommendsMeasurement);
    Bool("showRemeasure", s.ShowRemeasure);
    Str("calibrationReason", s.CalibrationReason);
    Str("brightnessErrorText", s.BrightnessErrorText);
    Str("colourErrorText", s.ColourErrorText);
    Str("structureErrorText", s.StructureErrorText);
    Num("intensity", "intensity", s.Intensity);
    Str("intensityText", s.IntensityText);
    Str("selectedPresetName", s.SelectedPresetName);
    List("presets", s.Presets, [this](const auto& p) { Named(p.Id, p.Name); });
    List("lights", s.Lights, [this](const LightItem& l) { Light(l); });
    Str("readingsLabel", s.ReadingsLabel);
    Bool("predicted", s.Predicted);
    List("regions", s.Regions, [this](const auto& r) {
      w_.BeginObject();
      Str("name", r.Name);
      Str("reading", r.Reading);
      Bool("interactive", r.Interactive);
      Num("highlight", "regions.highlight", r.Highlight);
      w_.EndObject();
    });
    Int("selectedRegion", s.SelectedRegion);
    OptStr("regionEditorId", s.RegionEditorId);
    List("sliders", s.Sliders, [this](const SliderItem& slider) { Slider(slider); });
    Bool("flyoutReady", s.FlyoutReady);
    Bool("hasProfile", s.HasProfile);
    Bool("canReopenOnLooks", s.CanReopenOnLooks);
    Int("successfulMeasurements", s.SuccessfulMeasurements);
    Bool("canApplyDefault", s.CanApplyDefault);
    OptStr("defaultPresetId", s.DefaultPresetId);
    Str("state", s.State);
    Str("headline", s.Headline);
    Str("activityStatus", s.ActivityStatus);
    Str("previewNotice", s.PreviewNotice);
    Str("stateActionLabel", s.StateActionLabel);
    Str("measurementSummary", s.MeasurementSummary);
    Str("measurementPlanText", s.MeasurementPlanText);
    Bool("shouldChooseMeasurementLights", s.ShouldChooseMeasurementLights);
    Str("measuringHeadline", s.MeasuringHeadline);
    Str("measuringDetail", s.MeasuringDetail);
    OptStr("measuringLightId", s.MeasuringLightId);
    Str("inFrameNotice", s.InFrameNotice);
    Str("outOfFrameNotice", s.OutOfFrameNotice);
    OptBool("allLightsIncluded", s.AllLightsIncluded);
    List("measurementNotes", s.MeasurementNotes, [this](const auto& n) {
      w_.BeginObject().Key("title").String(n.Title).Key("text").String(n.Text).EndObject();
    });
    Bool("isCameraFormatVerified", s.IsCameraFormatVerified);
    List("cards", s.Cards, [this](const CardItem& c) { Card(c); });
    Num("selectedRegionIntensity", "selectedRegionIntensity", s.SelectedRegionIntensity);
    OptStr("selectedRegionTone", s.SelectedRegionTone);
    Bool("canSetRegionTone", s.CanSetRegionTone);
    Bool("canSetRegionNeutralTone", s.CanSetRegionNeutralTone);
    Bool("canSetRegionColour", s.CanSetRegionColour);
    Bool("canSetRegionSaturation", s.CanSetRegionSaturation);
    OptNum("selectedRegionHue", s.SelectedRegionHue);
    OptNum("selectedRegionSaturation", s.SelectedRegionSaturation);
    List("discs", s.Discs, [this](const auto& d) {
      w_.BeginObject();
      Str("id", d.Id);
      Num("x", "discs.x", d.X);
      Num("y", "discs.y", d.Y);
      Bool("queued", d.Queued);
      w_.EndObject();
    });
    // The key is written before the branch, so both paths owe exactly one value: the face object
    // or null.
    w_.Key("trackedFace");
    if (s.TrackedFace) {
      Face(*s.TrackedFace);
    } else {
      w_.Null();
    }
    Num("brightnessTolerancePercent", "brightnessTolerancePercent", s.BrightnessTolerancePercent);
    Num("colourTolerancePercent", "colourTolerancePercent", s.ColourTolerancePercent);
    w_.EndObject();
    return w_.Take();
  }

 private:
  // Every list of the document: its key, then each item as `item` writes it.
  template <class Item, class Write>
  void List(std::string_view key, const std::vector<Item>& items, Write item) {
    // An empty vector gives the key with [], not null and not a gap. The callback must write
    // exactly one complete value per item, because the brackets are the only thing written here.
    w_.Key(key).BeginArray();
    for (const Item& each : items) item(each);
    w_.EndArray();
  }
  void Named(const std::string& id, const std::string& name) {
    w_.BeginObject().Key("id").String(id).Key("name").String(name).EndObject();
  }
  void Str(std::string_view key, const std::string& value) { w_.Key(key).String(value); }
  void OptStr(std::string_view key, const std::optional<std::string>& value) {
    w_.Key(key);
    // Tests whether a string is present, not whether it has text: an optional holding "" is
    // written as "", and only an empty optional becomes null.
    value ? w_.String(*value) : w_.Null();
  }
  void Bool(std::string_view key, bool value) { w_.Key(key).Bool(value); }
  // Three results are possible: null, true and false. The condition below asks whether there is a
  // value, so an optional holding false is written as false, not as null.
  void OptBool(std::string_view key, std::optional<bool> value) {
    w_.Key(key);
    value ? w_.Bool(*value) : w_.Null();
  }
  template <class T>
  void Int(std::string_view key, T value) {
    // T is deduced from the field, so the value reaches Integer in its own type without a
    // narrowing conversion here.
    w_.Key(key).Integer(value);
  }
  // `where` names the key in the Warning, with its list for an item's member.
  void Num(std::string_view key, std::string_view where, double value) {
    w_.Key(key);
    // These fields have no null form, so a bad value becomes 0 and the reader still finds a
    // number. A slider tone of infinity is written as "tone":0 and reported under 'sliders.tone'.
    if (std::isfinite(value)) {
      w_.Number(value);
    } else {
      WarnNonFinite(where, "0");
      w_.Integer(0);
    }
  }
  // An empty optional and a non-finite value both end as null, but only the second is worth a
  // Warning. The key doubles as the name in the log, which suits top-level fields; an item's
  // member would lose its list name.
  void OptNum(std::string_view key, std::optional<double> value) {
    w_.Key(key);
    if (!value) {
      w_.Null();
    } else if (std::isfinite(*value)) {
      w_.Number(*value);
    } else {
      WarnNonFinite(key, "null");
      w_.Null();
    }
  }
  // Writes a float from its own shortest digits. Widened to double first, 0.1f would come out as
  // 0.10000000149011612 instead of 0.1, making every outline point longer without adding
  // precision.
  void Single(float value) {
    if (!std::isfinite(value)) {
      // All coordinates share this one name, so the first bad one is logged and the others are
      // silently set to 0.
      WarnNonFinite("trackedFace.regions", "0");
      value = 0;
    }
    // The shortest form of a float needs at most 15 characters, as in -1.17549435e-38, so 32 are
    // enough and the error code of to_chars needs no check.
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    // to_chars adds no terminator, so the length comes from the end pointer. Raw is fit for this
    // text because a finite float in this form, even 1e-05, is already a valid JSON number.
    w_.Raw(std::string_view(buf, static_cast<std::size_t>(end - buf)));
  }

  void Light(const LightItem& l) {
    w_.BeginObject();
    Str("id", l.Id);
    Str("name", l.Name);
    Bool("affectsFace", l.AffectsFace);
    Bool("measured", l.Measured);
    Bool("included", l.Included);
    Bool("canControl", l.CanControl);
    Str("colour", l.Colour);
    Str("mark", l.Mark);
    Str("inclusionName", l.InclusionName);
    w_.EndObject();
  }
  // The Warning names here carry no index or light id: they tell which member was bad, not which
  // slider.
  void Slider(const SliderItem& s) {
    w_.BeginObject();
    Str("lightId", s.LightId);
    Str("name", s.Name);
    Str("toneKind", s.ToneKind);
    Num("toneMinimum", "sliders.toneMinimum", s.ToneMinimum);
    Num("toneMaximum", "sliders.toneMaximum", s.ToneMaximum);
    Num("brightness", "sliders.brightness", s.Brightness);
    Num("tone", "sliders.tone", s.Tone);
    Str("toneHeader", s.ToneHeader);
    Str("brightnessName", s.BrightnessName);
    Str("toneName", s.ToneName);
    w_.EndObject();
  }
  void Card(const CardItem& c) {
    w_.BeginObject();
    Str("id", c.Id);
    Str("name", c.Name);
    Bool("isAvailable", c.IsAvailable);
    Str("reason", c.Reason);
    Bool("isSelected", c.IsSelected);
    Bool("hasKeySide", c.HasKeySide);
    // Written whatever HasKeySide says: a card without a side has
    // "hasKeySide":false,"keySide":null, so all cards have the same keys.
    OptStr("keySide", c.KeySide);
    Bool("isLeftAvailable", c.IsLeftAvailable);
    Bool("isRightAvailable", c.IsRightAvailable);
    Bool("isApplying", c.IsApplying);
    w_.EndObject();
  }
  void Face(const TrackedFaceItem& f) {
    w_.BeginObject();
    Int("width", f.Width);
    Int("height", f.Height);
    // The timestamp stays a double. At a size like 1767000000.125 neighbouring floats are 128
    // apart, so Single would lose the seconds as well as the fraction.
    Num("timestamp", "trackedFace.timestamp", f.Timestamp);
    // Four levels of arrays: regions, the outlines of a region, the points of an outline, and the
    // pair of coordinates. A region without outlines still writes [], so the later regions keep
    // their index.
    w_.Key("regions").BeginArray();
    for (const auto& region : f.Regions) {
      w_.BeginArray();
      for (const auto& outline : region) {
        w_.BeginArray();
        for (const auto& point : outline) {
          w_.BeginArray();
          Single(point[0]);
          Single(point[1]);
          w_.EndArray();
        }
        w_.EndArray();
      }
      w_.EndArray();
    }
    w_.EndArray();
    w_.EndObject();
  }

  // Shared by all the helpers, which leave it inside whatever object or array is open. Each
  // BeginObject or BeginArray therefore needs its matching end on the same path.
  json::JsonWriter w_;
};

}  // namespace

// Two upper-case digits per channel, padded with zero: 1, 2, 254 gives #0102FE. Without the
// padding the length would vary and the channels could not be told apart.
std::string LightingSnapshot::Hex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return fmt::format("#{:02X}{:02X}{:02X}", red, green, blue);
}

// The temporary writer gives each call its own document; the set of names already warned about is
// the one thing calls have in common.
std::string WriteLightingSnapshot(const LightingSnapshot& snapshot) {
  return SnapshotWriter().Write(snapshot);
}

}  // namespace lumora::looks
