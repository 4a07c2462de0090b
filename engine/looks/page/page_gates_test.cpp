/*
 * Checks the two decision functions of the page gates with tables of plain records, one row for
 * each situation. The gate rows pass through a helper that turns the result into the list of names
 * that are true, so a row pins the closed gates as well as the open ones. The upkeep rows compare
 * whole result records through their own equality. Both functions depend on nothing but their
 * argument, so the order of the rows does not matter.
 */
#include "engine/looks/page/page_gates.h"

#include <gtest/gtest.h>

namespace lumora::looks {
namespace {

// A measured profile of the page's source, nothing running.
GateInputs Ready() {
  // CalibrationRequired stays false. Together with the two flags set below this makes
  // NeedsMeasurement false, so a row built on this record shows the effect of its own change.
  GateInputs in;
  in.HasProfile = true;
  in.ProfileFromSource = true;
  return in;
}

// Joins the names of the true gates with single spaces, in the order of the add calls. The
// expected texts are compared as a whole and must use the same order. A gate added to PageGates
// needs an add call here too, or no row would notice its value.
std::string Describe(const PageGates& g) {
  std::string s;
  auto add = [&](const char* name, bool v) {
    if (v) s += std::string(s.empty() ? "" : " ") + name;
  };
  add("ProfileNeedsMeasure", g.ProfileNeedsMeasure);
  add("NeedsMeasurement", g.NeedsMeasurement);
  add("IsBusy", g.IsBusy);
  add("CanApplyOnce", g.CanApplyOnce);
  add("CanAdjustSliders", g.CanAdjustSliders);
  add("CanMeasureAgain", g.CanMeasureAgain);
  add("CanReopenOnLooks", g.CanReopenOnLooks);
  add("CanStartContinuous", g.CanStartContinuous);
  add("CanStopContinuous", g.CanStopContinuous);
  add("IsContinuousPaused", g.IsContinuousPaused);
  add("CanChangeCameraSettings", g.CanChangeCameraSettings);
  return s;
}

TEST(PageGatesTest, EachSituationOpensItsActions) {
  struct Case {
    const char* what;
    GateInputs in;
    const char* open;  // the gates that are true, in declaration order
  };
  // The record comes in by value, so a change works on a copy and cannot reach another row.
  auto with = [](GateInputs in, auto change) {
    change(in);
    return in;
  };
  const Case cases[] = {
      {"never measured", GateInputs{},
       "NeedsMeasurement CanAdjustSliders CanMeasureAgain CanChangeCameraSettings"},
      {"measured, idle", Ready(),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanStartContinuous "
       "CanChangeCameraSettings"},
      {"profile of the other source", with(Ready(), [](auto& in) { in.ProfileFromSource = false; }),
       "ProfileNeedsMeasure NeedsMeasurement CanAdjustSliders CanMeasureAgain "
       "CanChangeCameraSettings"},
      {"lights changed since measuring",
       with(Ready(), [](auto& in) { in.CalibrationRequired = true; }),
       "ProfileNeedsMeasure NeedsMeasurement CanAdjustSliders CanMeasureAgain "
       "CanChangeCameraSettings"},
      {"a requirement without a profile asks for a first measurement",
       with(GateInputs{}, [](auto& in) { in.CalibrationRequired = true; }),
       "NeedsMeasurement CanAdjustSliders CanMeasureAgain CanChangeCameraSettings"},
      {"controller operation", with(Ready(), [](auto& in) { in.ControllerOperation = true; }),
       "IsBusy"},
      {"page operation", with(Ready(), [](auto& in) { in.PageOperation = true; }), "IsBusy"},
      {"inclusion changing", with(Ready(), [](auto& in) { in.InclusionChanging = true; }),
       "IsBusy"},
      {"applying a look: busy, but measuring again may interrupt it",
       with(Ready(),
            [](auto& in) {
              // Applying alone does not make the page busy; PageOperation does. Once busy,
              // CanMeasureAgain takes the value of Applying, so both flags are needed to show the
              // exception.
              in.PageOperation = true;
              in.Applying = true;
            }),
       "IsBusy CanMeasureAgain CanReopenOnLooks"},
      {"applying without being busy", with(Ready(), [](auto& in) { in.Applying = true; }),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanReopenOnLooks CanStartContinuous "
       "CanChangeCameraSettings"},
      {"applied", with(Ready(), [](auto& in) { in.HasApplied = true; }),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanReopenOnLooks CanStartContinuous "
       "CanChangeCameraSettings"},
      {"edited lights", with(Ready(), [](auto& in) { in.LightsEdited = true; }),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanReopenOnLooks CanStartContinuous "
       "CanChangeCameraSettings"},
      {"edited lights but the profile is stale",
       with(Ready(),
            [](auto& in) {
              // LightsEdited would open CanReopenOnLooks, but the required calibration sets
              // NeedsMeasurement, which closes it together with CanApplyOnce and
              // CanStartContinuous.
              in.LightsEdited = true;
              in.CalibrationRequired = true;
            }),
       "ProfileNeedsMeasure NeedsMeasurement CanAdjustSliders CanMeasureAgain "
       "CanChangeCameraSettings"},
      {"preview on, format not yet checked",
       with(Ready(), [](auto& in) { in.CameraPreviewOn = true; }),
       "CanApplyOnce CanMeasureAgain CanStartContinuous CanChangeCameraSettings"},
      {"preview on, format checked",
       with(Ready(),
            [](auto& in) {
              // With the preview on, the checked format is what brings CanAdjustSliders back; the
              // row before leaves it unchecked.
              in.CameraPreviewOn = true;
              in.CameraFormatVerified = true;
            }),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanStartContinuous "
       "CanChangeCameraSettings"},
      {"holding", with(Ready(), [](auto& in) { in.HoldPresent = true; }),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanStopContinuous"},
      {"holding, paused by a change elsewhere",
       with(Ready(),
            [](auto& in) {
              in.HoldPresent = true;
              in.HoldPaused = true;
            }),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanStopContinuous IsContinuousPaused"},
      {"a pause without a hold is no pause", with(Ready(), [](auto& in) { in.HoldPaused = true; }),
       "CanApplyOnce CanAdjustSliders CanMeasureAgain CanStartContinuous "
       "CanChangeCameraSettings"},
      {"holding while the controller runs an operation",
       with(Ready(),
            [](auto& in) {
              // CanStopContinuous looks at HoldPresent alone, so a hold can be stopped even while
              // the page is busy. CanMeasureAgain closes because no look is being applied.
              in.HoldPresent = true;
              in.ControllerOperation = true;
            }),
       "IsBusy CanStopContinuous"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(DecideGates(c.in)), c.open) << c.what;
}

TEST(PageGatesTest, UpkeepEndsTheHoldAndGivesTheCameraUpOnlyWhenNothingNeedsThem) {
  struct Case {
    const char* what;
    UpkeepInputs in;
    // Fields a row leaves out stay false, so empty braces expect that neither step is due.
    PageUpkeep expected;
  };
  // ReleaseSamplers is built from absences, so the record with no flag set already releases.
  // EndContinuous also needs ContinuousRunning, which is why the first row expects one step and
  // the second row both.
  const Case cases[] = {
      {"nothing at all", {}, {.ReleaseSamplers = true}},
      {"a hold that ended",
       {.ContinuousRunning = true},
       {.EndContinuous = true, .ReleaseSamplers = true}},
      {"a hold still present", {.ContinuousRunning = true, .HoldPresent = true}, {}},
      {"a hold while the controller works",
       {.ContinuousRunning = true, .ControllerOperation = true},
       {}},
      {"a hold while an edit is written", {.ContinuousRunning = true, .WritesRunning = true}, {}},
      {"the page shows", {.PageLoaded = true}, {}},
      {"the flyout shows", {.FlyoutPresented = true}, {}},
      {"a preview read", {.PreviewReading = true}, {}},
      {"a page operation", {.PageOperation = true}, {}},
      {"the page shows while the hold ended",
       {.ContinuousRunning = true, .PageLoaded = true},
       {.EndContinuous = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideUpkeep(c.in), c.expected) << c.what;
}

}  // namespace
}  // namespace lumora::looks
