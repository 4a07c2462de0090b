/*
 * Pins the JSON form of the auto-tune records: the exact default text, the accepted spellings of
 * the target mode, the treatment of absent, unknown and mistyped members, and the round trip of
 * changed values. Several tests compare whole records with operator==, so a member that strays
 * from its default fails them even when the test does not name it.
 */
#include <gtest/gtest.h>

#include "engine/core/autotune/autotune_algorithm_parameters.h"
#include "engine/core/autotune/autotune_control_parameters.h"

namespace lumora::core {
namespace {

using json::FromJson;
using json::JsonError;
using json::ToJson;

TEST(AutotuneParametersTest, NewAlgorithmParametersWriteEveryDefaultInOrder) {
  // Whole doubles are written without a fraction: the curve input 143.0 appears as 143 and the
  // ratio 1.0 as 1. Changing a default or reordering the field list breaks this comparison.
  EXPECT_EQ(
      ToJson(AutotuneAlgorithmParameters{}),
      R"({"TargetMode":"LuminanceRatio","TargetLuminanceOutput":120,"TargetLuminanceRatio":1,)"
      R"("StabilityDeadband":5,"CurveInputMin":0,"CurveInputMax":255,"CurveTargetOutputMin":0,)"
      R"("CurveTargetOutputMax":200,"CurveTargetRatioMin":0,"CurveTargetRatioMax":2,)"
      R"("CurveStabilityDeadbandMin":0,"CurveStabilityDeadbandMax":50,)"
      R"("TargetLuminanceOutputCurve":[{"Input":30.3,"Output":40.6},{"Input":88.9,"Output":106.7},)"
      R"({"Input":143,"Output":147.3},{"Input":180.6,"Output":180.6}],)"
      R"("TargetLuminanceRatioCurve":[{"Input":30,"Output":1.34},{"Input":90,"Output":1.2},)"
      R"({"Input":145,"Output":1.03},{"Input":180,"Output":1}],)"
      R"("StabilityDeadbandCurve":[{"Input":0,"Output":5},{"Input":74.4,"Output":6.5},)"
      R"({"Input":126.4,"Output":7},{"Input":179.9,"Output":10}],)"
      R"("TargetLuminanceOutputMinTolerance":1,"EmaSmoothingFactor":0.4,)"
      R"("ActiveFrameRequestIntervalMs":180,"StableFrameRequestIntervalMs":1150,)"
      R"("BrightnessAdjustmentGain":20,"MinimumBrightness":5,)"
      R"("EnableDisplayBrightnessHeadroomFallback":true,"EnableStableState":true,)"
      R"("RendererSwitchesForPingPongDetection":2})");
}

TEST(AutotuneParametersTest, TargetModeReadsFromNameOrNumber) {
  for (const char* text : {R"({"TargetMode":0})", R"({"TargetMode":"LuminanceOutput"})"}) {
    SCOPED_TRACE(text);
    AutotuneAlgorithmParameters expected;
    // The default mode is LuminanceRatio, so a reader that ignored the member would fail here.
    expected.TargetMode = AutotuneTargetMode::LuminanceOutput;
    EXPECT_EQ(FromJson<AutotuneAlgorithmParameters>(text), expected);
  }
  // Names match by exact case, a number in quotes is not taken as a number, and null does not mean
  // "keep the default".
  for (const char* text :
       {R"({"TargetMode":"luminanceoutput"})", R"({"TargetMode":"0"})", R"({"TargetMode":null})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(FromJson<AutotuneAlgorithmParameters>(text), JsonError);
  }
}

TEST(AutotuneParametersTest, CurveInJsonReplacesTheDefaultCurveWhole) {
  const auto p = FromJson<AutotuneAlgorithmParameters>(
      R"({"StabilityDeadbandCurve":[{"Input":1}],"EnableStableState":false,"Other":[1]})");
  // The result is one point, not the four default points with the first overwritten. The unknown
  // member "Other" is skipped without an error.
  EXPECT_EQ(p.StabilityDeadbandCurve, (std::vector<CurvePoint>{{1, 0}}));
  EXPECT_FALSE(p.EnableStableState);
  AutotuneAlgorithmParameters expected;
  expected.StabilityDeadbandCurve = {{1, 0}};
  expected.EnableStableState = false;
  EXPECT_EQ(p, expected);
}

TEST(AutotuneParametersTest, ChangedParametersReadBackEqual) {
  AutotuneAlgorithmParameters p;
  p.TargetMode = AutotuneTargetMode::LuminanceOutput;
  // This sum is not the double nearest to 0.3, so a writer that rounded to a few digits would fail
  // the comparison.
  p.EmaSmoothingFactor = 0.1 + 0.2;
  // An empty curve must come back empty and not fall back to the default points.
  p.TargetLuminanceRatioCurve = {};
  p.RendererSwitchesForPingPongDetection = 2.5;
  EXPECT_EQ(FromJson<AutotuneAlgorithmParameters>(ToJson(p)), p);

  AutotuneControlParameters c;
  c.ColorTemperatureWarmerThreshold = 0.7;
  EXPECT_EQ(FromJson<AutotuneControlParameters>(ToJson(c)), c);
}

TEST(AutotuneParametersTest, ControlParametersWriteEveryDefaultInOrder) {
  EXPECT_EQ(ToJson(AutotuneControlParameters{}),
            R"({"BrightnessStep":0.3,"BrightnessIncreaseLuminanceInputThreshold":40,)"
            R"("BrightnessIncreaseLuminanceRatioThreshold":1.4,)"
            R"("BrightnessDecreaseLuminanceInputThreshold":180,)"
            R"("BrightnessDecreaseLuminanceOutputThreshold":200,)"
            R"("ColorTemperatureCoolerThreshold":0.35,"ColorTemperatureWarmerThreshold":0.65})");
}

TEST(AutotuneParametersTest, NumbersInsideStringsAreRefused) {
  EXPECT_THROW(FromJson<AutotuneControlParameters>(R"({"BrightnessStep":"0.3"})"), JsonError);
  // The refusal also has to reach a field nested inside a curve's array.
  EXPECT_THROW(FromJson<AutotuneAlgorithmParameters>(
                   R"({"TargetLuminanceOutputCurve":[{"Input":"1","Output":2}]})"),
               JsonError);
}

}  // namespace
}  // namespace lumora::core
