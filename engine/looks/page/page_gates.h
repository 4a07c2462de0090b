// Which of the Looks page's actions are open, and what a refresh keeps up: decided from plain
// records of what the page, its controller and the camera are doing, so each rule can be read
// and tested on its own.
#pragma once

namespace lumora::looks {

// What the gates are decided from.
struct GateInputs {
  bool ControllerOperation = false;  // the controller runs an operation
  bool PageOperation = false;        // the page runs an operation of its own
  bool InclusionChanging = false;    // lights are being included or left out
  bool HasProfile = false;
  bool ProfileFromSource = false;  // the profile was measured with the page's source
  bool CalibrationRequired = false;
  bool CameraPreviewOn = false;
  bool CameraFormatVerified = false;
  bool Applying = false;  // a look is being applied from the page
  bool HasApplied = false;
  bool LightsEdited = false;
  bool HoldPresent = false;  // a hold runs or is being started
  bool HoldPaused = false;   // the hold waits for the user after a change made elsewhere
};

struct PageGates {
  bool ProfileNeedsMeasure = false;  // a profile that no longer fits the source or the lights
  bool NeedsMeasurement = false;     // no profile, or one that needs measuring again
  bool IsBusy = false;
  bool CanApplyOnce = false;
  bool CanAdjustSliders = false;  // also opens the look cards
  bool CanMeasureAgain = false;
  bool CanReopenOnLooks = false;
  bool CanStartContinuous = false;
  bool CanStopContinuous = false;
  bool IsContinuousPaused = false;
  bool CanChangeCameraSettings = false;
  friend bool operator==(const PageGates&, const PageGates&) = default;
};

PageGates DecideGates(const GateInputs& in);

// What a refresh of the page decides beside the gates.
struct UpkeepInputs {
  bool ContinuousRunning = false;  // the page shows a hold as running
  bool ControllerOperation = false;
  bool HoldPresent = false;
  bool WritesRunning = false;  // an intensity write or a queued edit
  bool PageLoaded = false;
  bool FlyoutPresented = false;
  bool PreviewReading = false;
  bool PageOperation = false;
};

struct PageUpkeep {
  bool EndContinuous = false;    // the hold has ended under the page
  bool ReleaseSamplers = false;  // nothing shows the face and nothing reads it
  friend bool operator==(const PageUpkeep&, const PageUpkeep&) = default;
};

PageUpkeep DecideUpkeep(const UpkeepInputs& in);

}  // namespace lumora::looks
