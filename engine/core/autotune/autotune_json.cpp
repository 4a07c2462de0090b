// The JSON forms of the auto-tune records: every member by its declared name, in declaration
// order.
#include "engine/core/autotune/autotune_algorithm_parameters.h"
#include "engine/core/autotune/autotune_control_parameters.h"
#include "engine/core/autotune/curve_point.h"

namespace lumora::json {
namespace {

using core::AutotuneAlgorithmParameters;
using core::AutotuneControlParameters;
using core::CurvePoint;

// The generic `auto& p` binds to a const point when writing and to a mutable one when reading, so
// a single list serves both directions and the two cannot drift apart.
constexpr auto kCurvePointFields = [](auto& p, auto&& visit) {
  visit("Input", p.Input);
  visit("Output", p.Output);
};

// A member added to the struct needs a line here as well: without it the code still compiles, but
// the member is neither written nor read, while the defaulted operator== goes on comparing it. The
// strings are the stored keys, so renaming a C++ member need not change them.
constexpr auto kAlgorithmFields = [](auto& p, auto&& visit) {
  // The visitor is generic because the types differ: an enum here, then doubles, vectors of points
  // and bools.
  visit("TargetMode", p.TargetMode);
  visit("TargetLuminanceOutput", p.TargetLuminanceOutput);
  visit("TargetLuminanceRatio", p.TargetLuminanceRatio);
  visit("StabilityDeadband", p.StabilityDeadband);
  visit("CurveInputMin", p.CurveInputMin);
  visit("CurveInputMax", p.CurveInputMax);
  visit("CurveTargetOutputMin", p.CurveTargetOutputMin);
  visit("CurveTargetOutputMax", p.CurveTargetOutputMax);
  visit("CurveTargetRatioMin", p.CurveTargetRatioMin);
  visit("CurveTargetRatioMax", p.CurveTargetRatioMax);
  visit("CurveStabilityDeadbandMin", p.CurveStabilityDeadbandMin);
  visit("CurveStabilityDeadbandMax", p.CurveStabilityDeadbandMax);
  // Each curve is an array whose elements use the CurvePoint form, so one point appears as
  // {"Input":30.3,"Output":40.6}.
  visit("TargetLuminanceOutputCurve", p.TargetLuminanceOutputCurve);
  visit("TargetLuminanceRatioCurve", p.TargetLuminanceRatioCurve);
  visit("StabilityDeadbandCurve", p.StabilityDeadbandCurve);
  visit("TargetLuminanceOutputMinTolerance", p.TargetLuminanceOutputMinTolerance);
  visit("EmaSmoothingFactor", p.EmaSmoothingFactor);
  visit("ActiveFrameRequestIntervalMs", p.ActiveFrameRequestIntervalMs);
  visit("StableFrameRequestIntervalMs", p.StableFrameRequestIntervalMs);
  visit("BrightnessAdjustmentGain", p.BrightnessAdjustmentGain);
  visit("MinimumBrightness", p.MinimumBrightness);
  visit("EnableDisplayBrightnessHeadroomFallback", p.EnableDisplayBrightnessHeadroomFallback);
  visit("EnableStableState", p.EnableStableState);
  visit("RendererSwitchesForPingPongDetection", p.RendererSwitchesForPingPongDetection);
};

// The order of these calls is the order of the written text, which a test compares character by
// character.
constexpr auto kControlFields = [](auto& p, auto&& visit) {
  visit("BrightnessStep", p.BrightnessStep);
  visit("BrightnessIncreaseLuminanceInputThreshold", p.BrightnessIncreaseLuminanceInputThreshold);
  visit("BrightnessIncreaseLuminanceRatioThreshold", p.BrightnessIncreaseLuminanceRatioThreshold);
  visit("BrightnessDecreaseLuminanceInputThreshold", p.BrightnessDecreaseLuminanceInputThreshold);
  visit("BrightnessDecreaseLuminanceOutputThreshold", p.BrightnessDecreaseLuminanceOutputThreshold);
  visit("ColorTemperatureCoolerThreshold", p.ColorTemperatureCoolerThreshold);
  visit("ColorTemperatureWarmerThreshold", p.ColorTemperatureWarmerThreshold);
};

}  // namespace

void JsonForm<CurvePoint>::Write(JsonWriter& w, const CurvePoint& v) {
  WriteFields(w, v, kCurvePointFields);
}

// A missing coordinate stays 0: {"Input":1} reads as the point (1, 0).
CurvePoint JsonForm<CurvePoint>::Read(const boost::json::value& v, std::string_view what) {
  return ReadFields<CurvePoint>(v, what, kCurvePointFields);
}

void JsonForm<AutotuneAlgorithmParameters>::Write(JsonWriter& w,
                                                  const AutotuneAlgorithmParameters& v) {
  WriteFields(w, v, kAlgorithmFields);
}

AutotuneAlgorithmParameters JsonForm<AutotuneAlgorithmParameters>::Read(const boost::json::value& v,
                                                                        std::string_view what) {
  // Members absent from the JSON keep the defaults of a new record, so {"TargetMode":0} changes
  // the mode alone. A curve that is present replaces the default curve instead of merging with it.
  return ReadFields<AutotuneAlgorithmParameters>(v, what, kAlgorithmFields);
}

void JsonForm<AutotuneControlParameters>::Write(JsonWriter& w, const AutotuneControlParameters& v) {
  WriteFields(w, v, kControlFields);
}

AutotuneControlParameters JsonForm<AutotuneControlParameters>::Read(const boost::json::value& v,
                                                                    std::string_view what) {
  // A threshold must be a JSON number; "0.3" in quotes raises JsonError.
  return ReadFields<AutotuneControlParameters>(v, what, kControlFields);
}

}  // namespace lumora::json
