/*
 * Drives a hold against a fake device and checks three things after each step: the status the hold
 * reports, the state the device is left in, and the recorded list of calls. The first tests walk a
 * control through holding, re-reading and release on a fresh device per row. The last one makes a
 * release fail and repeats it, with the app log restarted around it because the log is shared by
 * the whole process. In each test the device is declared before the hold, since the hold keeps a
 * reference to it.
 */
#include "engine/looks/camera/camera_control_hold.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/log/app_log.h"
#include "engine/core/log/log_file_limits.h"
#include "testing/camera/fake_camera_control_device.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

namespace fs = std::filesystem;
using Control = testing::FakeCameraControlDevice::Control;
using State = CameraControlState;

// About 1/60 of a second. The third and fourth fields, left out here, are the read-back error and
// the refusal to go manual; the rows below set them.
constexpr Control kAutoExposure{State::Automatic, 0.0166667};
constexpr Control kAutoBalance{State::Automatic, 5000.0};

// One starting state of the exposure control with what the hold must make of it. White balance is
// the same in each row, so a difference between rows comes from exposure.
struct HoldCase {
  const char* name;
  Control exposure;
  State held_state;
  std::optional<double> held_value;
  bool marked;          // the hold will try to give the control back
  State after_release;  // the device's state once the hold is released
};

// A failed hold is still marked for release: the rows that read back 0.01 off or refuse manual
// expect Exposure=true among the calls, because the attempt may have changed the device. Rows
// where the hold had nothing to change, such as a control that is already manual, expect no such
// call.
TEST(CameraControlHoldTest, HoldsOnlyAutomaticControlsThatReadBackTheSameValue) {
  const HoldCase cases[] = {
      {"automatic, kept", kAutoExposure, State::Held, 0.0166667, true, State::Automatic},
      {"already manual is left alone",
       {State::VerifiedManual, 0.02},
       State::VerifiedManual,
       0.02,
       false,
       State::VerifiedManual},
      {"reads back 0.01 off",
       {State::Automatic, 0.03, 0.01},
       State::Failed,
       std::nullopt,
       true,
       State::Automatic},
      {"drift within a millionth",
       {State::Automatic, 0.03, 0.0000005},
       State::Held,
       0.0300005,
       true,
       State::Automatic},
      {"refuses manual",
       {State::Automatic, 0.03, 0, true},
       State::Failed,
       std::nullopt,
       true,
       State::Automatic},
      {"automatic without a value",
       {State::Automatic, std::nullopt},
       State::Unknown,
       std::nullopt,
       false,
       State::Automatic},
      {"unsupported",
       {State::Unsupported, std::nullopt},
       State::Unsupported,
       std::nullopt,
       false,
       State::Unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeCameraControlDevice device(c.exposure, kAutoBalance);
    testing::TestExecutor executor;
    auto hold = CameraControlHold::Hold(device);
    const CameraControlStatus& exposure = *hold->Status().Exposure;
    EXPECT_EQ(exposure.State, c.held_state);
    if (c.held_value) {
      ASSERT_TRUE(exposure.Value);
      // The tolerance of 1e-9 is far below the drift row's 0.0000005, so that row passes with the
      // value read back, 0.0300005, and not with the 0.03 first seen.
      EXPECT_NEAR(*exposure.Value, *c.held_value, 1e-9);
    } else {
      EXPECT_FALSE(exposure.Value);
    }
    EXPECT_EQ(hold->Status().WhiteBalance->State, State::Held);
    // True in each row, even where exposure is not marked, because white balance is held.
    EXPECT_TRUE(hold->NeedsRestore());

    executor.Run(hold->DisposeAsync());
    EXPECT_FALSE(hold->NeedsRestore());
    EXPECT_EQ(device.Get(CameraControl::Exposure).State, c.after_release);
    // Release also refreshes the hold's own status, so it must match the device and no longer say
    // Held or Failed.
    EXPECT_EQ(hold->Status().Exposure->State, c.after_release);
    const auto calls = device.Calls();
    const bool gave_back = std::find(calls.begin(), calls.end(), "Exposure=true") != calls.end();
    EXPECT_EQ(gave_back, c.marked);
  }
}

TEST(CameraControlHoldTest, InspectChangesNothing) {
  testing::FakeCameraControlDevice device(kAutoExposure, {State::Unsupported, std::nullopt});
  const CameraControlStatusSet set = CameraControlHold::Inspect(device);
  EXPECT_EQ(*set.Exposure, (CameraControlStatus{State::Automatic, 0.0166667, "seconds"}));
  EXPECT_EQ(*set.WhiteBalance, (CameraControlStatus{State::Unsupported, std::nullopt, "kelvin"}));
  EXPECT_TRUE(device.Calls().empty());
}

// The refresh is stricter than the first read-back: 0.0166668 against a held 0.0166667 is only
// 0.0000001 off and fails, while the hold above accepts a drift of 0.0000005.
TEST(CameraControlHoldTest, RefreshJudgesHeldControlsAgainstTheHeldValue) {
  struct Case {
    const char* name;
    Control now;  // what the device shows at the refresh
    State state;
  };
  const Case cases[] = {
      {"still manual at the value", {State::VerifiedManual, 0.0166667}, State::Held},
      {"turned automatic again", {State::Automatic, 0.0166667}, State::Failed},
      {"manual at another value", {State::VerifiedManual, 0.0166668}, State::Failed},
      {"value gone", {State::VerifiedManual, std::nullopt}, State::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeCameraControlDevice device(kAutoExposure, {State::Unsupported, std::nullopt});
    auto hold = CameraControlHold::Hold(device);
    ASSERT_EQ(hold->Status().Exposure->State, State::Held);
    device.Set(CameraControl::Exposure, c.now);
    const auto refreshed = hold->RefreshStatus();
    EXPECT_EQ(refreshed.Exposure->State, c.state);
    // A failed control still reports what the camera shows now, including no value at all.
    EXPECT_EQ(refreshed.Exposure->Value, c.now.Value);
    EXPECT_EQ(refreshed.WhiteBalance->State, State::Unsupported);  // not held: as read
    // The refresh stores what it returns, which is how a failure can carry over to the next one.
    EXPECT_EQ(hold->Status(), refreshed);
    // Failed stays failed even when the camera comes back to the held value.
    device.Set(CameraControl::Exposure, {State::VerifiedManual, 0.0166667});
    EXPECT_EQ(hold->RefreshStatus().Exposure->State,
              c.state == State::Held ? State::Held : State::Failed);
  }
}

// Gives each test an empty log on a virtual clock. The clock is a member, so it is still there
// when TearDown resets the log.
class CameraControlHoldLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::AppLog::ResetForTesting();
    // One folder per process: ctest runs the cases of this fixture side by side.
    root_ =
        fs::path(::testing::TempDir()) / ("camera_control_hold_log-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    core::AppLog::Start(root_, core::LogFileLimits::Engine(), clock_);
  }
  void TearDown() override {
    // The log is reset before its folder is deleted, so it is no longer running on a folder that
    // is gone.
    core::AppLog::ResetForTesting();
    fs::remove_all(root_);
  }
  std::vector<std::string> Lines() {
    // Entries are flushed first, so one written just before the call is not missed.
    EXPECT_TRUE(core::AppLog::Flush(std::chrono::seconds(10)));
    std::vector<std::string> out;
    for (const auto& e : core::AppLog::Recent(0)) out.push_back(e.message);
    return out;
  }
  testing::VirtualClock clock_;
  fs::path root_;
};

TEST_F(CameraControlHoldLogTest, RefusedRestoreIsLoggedAndRetriedOnTheNextRelease) {
  testing::FakeCameraControlDevice device(kAutoExposure, kAutoBalance);
  testing::TestExecutor executor;
  auto hold = CameraControlHold::Hold(device);
  // Starts from the control as the hold left it and changes just the refusal, so the device still
  // shows the held value.
  Control balance = device.Get(CameraControl::WhiteBalance);
  balance.RefuseAutomatic = true;
  device.Set(CameraControl::WhiteBalance, balance);

  executor.Run(hold->DisposeAsync());
  EXPECT_TRUE(hold->NeedsRestore());
  EXPECT_EQ(hold->Status().Exposure->State, State::Automatic);
  EXPECT_EQ(*hold->Status().WhiteBalance, (CameraControlStatus{State::Failed, 5000.0, "kelvin"}));
  // Compares the whole list: the exposure that was restored must not write a line of its own.
  EXPECT_EQ(Lines(),
            std::vector<std::string>{"[landmarks] Restoring automatic WhiteBalance failed."});

  balance.RefuseAutomatic = false;
  device.Set(CameraControl::WhiteBalance, balance);
  executor.Run(hold->DisposeAsync());
  EXPECT_FALSE(hold->NeedsRestore());
  EXPECT_EQ(device.Get(CameraControl::WhiteBalance).State, State::Automatic);
  // Exposure was given back once only; the second release just read it.
  const auto calls = device.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Exposure=true"), 1);
  // Refused attempts are recorded too: one refused and one accepted make two.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "WhiteBalance=true"), 2);
}

}  // namespace
}  // namespace lumora::looks
