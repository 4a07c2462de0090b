#include "engine/looks/page/page_gates.h"

namespace lumora::looks {

PageGates DecideGates(const GateInputs& in) {
  PageGates g;
  g.ProfileNeedsMeasure = in.HasProfile && (!in.ProfileFromSource || in.CalibrationRequired);
  g.NeedsMeasurement = !in.HasProfile || g.ProfileNeedsMeasure;
  g.IsBusy = in.ControllerOperation || in.InclusionChanging || in.PageOperation;
  g.CanApplyOnce = !g.IsBusy && !g.NeedsMeasurement;
  // Sliders wait for a live camera's format to be checked, so a write is judged on real frames.
  g.CanAdjustSliders = !g.IsBusy && (!in.CameraPreviewOn || in.CameraFormatVerified);
  // Measuring again interrupts a look being applied, nothing else.
  g.CanMeasureAgain = g.IsBusy ? in.Applying : true;
  g.CanReopenOnLooks = !g.NeedsMeasurement && (in.Applying || in.HasApplied || in.LightsEdited);
  g.CanStartContinuous = !g.IsBusy && !in.HoldPresent && !g.NeedsMeasurement;
  g.CanStopContinuous = in.HoldPresent;
  g.IsContinuousPaused = in.HoldPresent && in.HoldPaused;
  g.CanChangeCameraSettings = !g.IsBusy && !in.HoldPresent;
  return g;
}

PageUpkeep DecideUpkeep(const UpkeepInputs& in) {
  PageUpkeep u;
  const bool controller_idle = !in.ControllerOperation && !in.HoldPresent;
  u.EndContinuous = in.ContinuousRunning && controller_idle && !in.WritesRunning;
  // The camera is given up only when nothing of the page needs a face.
  u.ReleaseSamplers = !in.PageLoaded && !in.FlyoutPresented && controller_idle &&
                      !in.WritesRunning && !in.PreviewReading && !in.PageOperation;
  return u;
}

}  // namespace lumora::looks
