// The tuning of a brightness auto-tune loop: its target, the curves that map the measured input
// to target, deadband and output, and the pacing of the loop. Data only; nothing in the engine
// runs the loop.
#pragma once

#include <vector>

#include "engine/core/autotune/autotune_target_mode.h"
#include "engine/core/autotune/curve_point.h"
#include "engine/base/json/json_form.h"

namespace lumora::core {

struct AutotuneAlgorithmParameters {
  AutotuneTargetMode TargetMode = AutotuneTargetMode::LuminanceRatio;
  double TargetLuminanceOutput = 120;
  double TargetLuminanceRatio = 1;
  double StabilityDeadband = 5;
  double CurveInputMin = 0;
  double CurveInputMax = 255;
  double CurveTargetOutputMin = 0;
  double CurveTargetOutputMax = 200;
  double CurveTargetRatioMin = 0;
  double CurveTargetRatioMax = 2;
  double CurveStabilityDeadbandMin = 0;
  double CurveStabilityDeadbandMax = 50;
  std::vector<CurvePoint> TargetLuminanceOutputCurve{
      {30.3, 40.6}, {88.9, 106.7}, {143.0, 147.3}, {180.6, 180.6}};
  std::vector<CurvePoint> TargetLuminanceRatioCurve{{30, 1.34}, {90, 1.2}, {145, 1.03}, {180, 1.0}};
  std::vector<CurvePoint> StabilityDeadbandCurve{{0, 5}, {74.4, 6.5}, {126.4, 7.0}, {179.9, 10.0}};
  double TargetLuminanceOutputMinTolerance = 1;
  double EmaSmoothingFactor = 0.4;
  double ActiveFrameRequestIntervalMs = 180;
  double StableFrameRequestIntervalMs = 1150;
  double BrightnessAdjustmentGain = 20;
  double MinimumBrightness = 5;
  bool EnableDisplayBrightnessHeadroomFallback = true;
  bool EnableStableState = true;
  double RendererSwitchesForPingPongDetection = 2;

  friend bool operator==(const AutotuneAlgorithmParameters&,
                         const AutotuneAlgorithmParameters&) = default;
};

}  // namespace lumora::core

template <>
struct lumora::json::JsonForm<lumora::core::AutotuneAlgorithmParameters> {
  static void Write(JsonWriter& w, const lumora::core::AutotuneAlgorithmParameters& v);
  static lumora::core::AutotuneAlgorithmParameters Read(const boost::json::value& v,
                                                        std::string_view what);
};
