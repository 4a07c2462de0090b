/*
 * Checks the lighting snapshot against a fixed table of keys and gives tests ways to wait for it.
 * The changed callback reads the text at once and stores it in process-wide state, from which
 * Count, WaitFor and Texts answer. TakeSnapshot and WaitForRevision read the library directly
 * instead, and both pass the text through ReadSnapshotStrictly, so a malformed document fails the
 * test.
 */
#include "testing/native/lighting_snapshot_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <boost/json/parse.hpp>
#include <cmath>
#include <mutex>
#include <string_view>
#include <thread>

#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

std::atomic<int> g_callbacks{0};
std::atomic<NativeBinding*> g_lib{nullptr};
// Guards g_texts only; the counter and the library pointer are atomic and are read without it.
std::mutex g_mu;
std::vector<std::string> g_texts;

enum class Kind { Integer, Number, String, Boolean, Array, Object };

struct Key {
  std::string_view Name;
  Kind Type;
  bool Nullable = false;
};

constexpr Kind I = Kind::Integer, N = Kind::Number, S = Kind::String, B = Kind::Boolean,
               A = Kind::Array, O = Kind::Object;

// The position in this table is the position in the document, so a new key goes where the document
// has it, with the array size raised to match. A size larger than the list would compile and leave
// nameless entries at the end, which no real key matches.
constexpr std::array<Key, 74> kKeys = {{
    {"revision", I},
    {"status", S},
    {"source", S},
    {"sources", A},
    {"cameras", A},
    {"selectedCameraId", S, true},
    {"isCameraPreviewOn", B},
    {"cameraSamplerReady", B, true},
    {"isBusy", B},
    {"isMeasuring", B},
    {"canMeasureAgain", B},
    {"progressText", S},
    {"progressFraction", N},
    {"canApplyOnce", B},
    {"canStartContinuous", B},
    {"canStopContinuous", B},
    {"isContinuousPaused", B},
    {"holdCameraSettings", B},
    {"canChangeCameraSettings", B},
    {"canAdjustSliders", B},
    {"exposureUnlocked", B},
    {"needsMeasurement", B},
    {"recommendsMeasurement", B},
    {"showRemeasure", B},
    {"calibrationReason", S},
    {"brightnessErrorText", S},
    {"colourErrorText", S},
    {"structureErrorText", S},
    {"intensity", N},
    {"intensityText", S},
    {"selectedPresetName", S},
    {"presets", A},
    {"lights", A},
    {"readingsLabel", S},
    {"predicted", B},
    {"regions", A},
    {"selectedRegion", I},
    {"regionEditorId", S, true},
    {"sliders", A},
    {"flyoutReady", B},
    {"hasProfile", B},
    {"canReopenOnLooks", B},
    {"successfulMeasurements", I},
    {"canApplyDefault", B},
    {"defaultPresetId", S, true},
    {"state", S},
    {"headline", S},
    {"activityStatus", S},
    {"previewNotice", S},
    {"stateActionLabel", S},
    {"measurementSummary", S},
    {"measurementPlanText", S},
    {"shouldChooseMeasurementLights", B},
    {"measuringHeadline", S},
    {"measuringDetail", S},
    {"measuringLightId", S, true},
    {"inFrameNotice", S},
    {"outOfFrameNotice", S},
    {"allLightsIncluded", B, true},
    {"measurementNotes", A},
    {"isCameraFormatVerified", B},
    {"cards", A},
    {"selectedRegionIntensity", N},
    {"selectedRegionTone", S, true},
    {"canSetRegionTone", B},
    {"canSetRegionNeutralTone", B},
    {"canSetRegionColour", B},
    {"canSetRegionSaturation", B},
    {"selectedRegionHue", N, true},
    {"selectedRegionSaturation", N, true},
    {"discs", A},
    {"trackedFace", O, true},
    {"brightnessTolerancePercent", N},
    {"colourTolerancePercent", N},
}};

bool Is(const boost::json::value& v, Kind kind) {
  switch (kind) {
    case Kind::Integer:
      // Boost.JSON keeps the two integer forms apart from doubles, so 3 passes as Integer while
      // 3.0 passes only as Number.
      return v.is_int64() || v.is_uint64();
    case Kind::Number:
      return v.is_number();
    case Kind::String:
      return v.is_string();
    case Kind::Boolean:
      return v.is_bool();
    case Kind::Array:
      return v.is_array();
    case Kind::Object:
      return v.is_object();
  }
  return false;
}

// Every number anywhere in the value is finite.
bool AllFinite(const boost::json::value& v) {
  if (v.is_double()) return std::isfinite(v.get_double());
  if (v.is_array()) {
    for (const auto& item : v.get_array())
      if (!AllFinite(item)) return false;
  }
  if (v.is_object()) {
    for (const auto& member : v.get_object())
      if (!AllFinite(member.value())) return false;
  }
  return true;
}

}  // namespace

void LightingCallbacks::Record(NativeBinding& lib) {
  // Stored before the callback is registered, so that a callback arriving at once already finds
  // the library. Only the pointer is kept: `lib` must outlive the callbacks.
  g_lib.store(&lib);
  lib.lm_lighting_set_changed_callback(&LightingCallbacks::OnChanged);
}

void LightingCallbacks::OnChanged() {
  if (NativeBinding* lib = g_lib.load()) {
    // The snapshot is taken before the lock, so g_mu is never held during a call into the library.
    std::string text = Take(*lib, lib->lm_lighting_snapshot());
    std::lock_guard lock(g_mu);
    g_texts.push_back(std::move(text));
  }
  // Counted last, after the text is stored: once WaitFor(2) returns true, Texts() holds the texts
  // of those two callbacks, provided Record had set the library.
  g_callbacks.fetch_add(1);
}

std::vector<std::string> LightingCallbacks::Texts() {
  std::lock_guard lock(g_mu);
  return g_texts;
}

int LightingCallbacks::Count() { return g_callbacks.load(); }

// The count runs from the start of the process and is not reset here. After three callbacks
// WaitFor(1) returns at once, so to await a new one, take Count() before the action and wait for
// one more.
bool LightingCallbacks::WaitFor(int count, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (g_callbacks.load() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::optional<boost::json::object> ReadSnapshotStrictly(const std::string& text, std::string& why) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) {
      why = "a character outside printable ASCII";
      return std::nullopt;
    }
  }
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec || !value.is_object()) {
    why = "not a JSON object: " + ec.message();
    return std::nullopt;
  }
  boost::json::object& doc = value.as_object();
  // Comparing the sizes first keeps the index into kKeys in range in the loop below.
  if (doc.size() != kKeys.size()) {
    why = std::to_string(doc.size()) + " keys";
    return std::nullopt;
  }
  std::size_t i = 0;
  // Boost.JSON objects iterate in insertion order, so this walks the keys as the text has them,
  // and two swapped keys fail at the first of them.
  for (const auto& member : doc) {
    const Key& key = kKeys[i++];
    if (member.key() != key.Name) {
      why = "key " + std::string(member.key()) + " where " + std::string(key.Name) + " belongs";
      return std::nullopt;
    }
    const bool fits = Is(member.value(), key.Type) || (key.Nullable && member.value().is_null());
    if (!fits) {
      why = "key " + std::string(key.Name) + " has the wrong type";
      return std::nullopt;
    }
  }
  // The table covers the top level only; nested arrays and objects are checked for nothing but
  // finite numbers.
  if (!AllFinite(value)) {
    why = "a number that is not finite";
    return std::nullopt;
  }
  // `doc` is a reference into `value`, so without the move the whole object would be copied.
  return std::move(doc);
}

boost::json::object TakeSnapshot(NativeBinding& lib) {
  std::string why;
  const std::string text = Take(lib, lib.lm_lighting_snapshot());
  auto doc = ReadSnapshotStrictly(text, why);
  // A non-fatal check, since ASSERT_TRUE cannot be used in a function that returns a value. The
  // test goes on with an empty object.
  EXPECT_TRUE(doc.has_value()) << why << " in " << text;
  return doc ? std::move(*doc) : boost::json::object();
}

boost::json::object WaitForRevision(NativeBinding& lib, std::int64_t revision,
                                    std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::string text = Take(lib, lib.lm_lighting_snapshot());
    // An empty text means another try after the pause, whereas a malformed one fails at once.
    if (!text.empty()) {
      std::string why;
      auto doc = ReadSnapshotStrictly(text, why);
      if (!doc) {
        ADD_FAILURE() << why << " in " << text;
        return {};
      }
      // A later revision will do, because polling can skip some: waiting for 5 accepts 7.
      if (doc->at("revision").to_number<std::int64_t>() >= revision) return std::move(*doc);
    }
    // Checked after the read, so even a limit of zero reads one snapshot.
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "no snapshot of revision " << revision;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace lumora::testing
