/*
 * Runs a CallbackCameraHost against a fake app camera in both directions. The host calls the fake
 * through the registered functions, and the fake reports back through three free functions that
 * reach the host by a global pointer. The fixture sets that pointer and records the formats, stops
 * and frame widths that arrive, which shows which reports got through. List parsing, a host
 * without functions and frame validation are tested without the fixture.
 */
#include "engine/looks/camera/callback_camera_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "testing/camera/fake_app_camera.h"

namespace lumora::looks {
namespace {

using testing::FakeAppCamera;

// Plain function pointers carry no object, so the three functions below find the host here. They
// use it unchecked and may be called only while a fixture exists.
CallbackCameraHost* g_host = nullptr;

void EngineFormat(const char* format, std::int32_t numerator, std::int32_t denominator) {
  g_host->SetFormat(format, numerator, denominator);
}
void EngineFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t row_bytes) {
  // A frame that OverBgra refuses never reaches the host.
  if (auto frame = NativeCameraFrame::OverBgra(pixels, width, height, row_bytes)) {
    g_host->Push(*frame);
  }
}
void EngineStopped() { g_host->Stopped(); }

class CallbackCameraHostTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the fake already exists when its functions are
  // registered.
  CallbackCameraHostTest() {
    g_host = &host;
    host.Register({&FakeAppCamera::StartFunction, &FakeAppCamera::StopFunction,
                   &FakeAppCamera::ReadFunction, &FakeAppCamera::SetAutomaticFunction});
  }
  ~CallbackCameraHostTest() override { g_host = nullptr; }

  bool Start() {
    return host.Start(
        "cam", [this](const NativeCameraFrame& f) { frames.push_back(f.Width); },
        [this] { ++formats; }, [this] { ++stops; });
  }

  CallbackCameraHost host;
  FakeAppCamera app{{&EngineFormat, &EngineFrame, &EngineStopped}};
  std::vector<std::int32_t> frames;
  int formats = 0;
  int stops = 0;
};

TEST(CameraDeviceList, ParsesIdTabNameLines) {
  struct Case {
    std::string text;
    std::vector<CameraDevice> devices;
  };
  // The second row shows that a blank line is skipped, that the last line needs no newline and
  // that later tabs belong to the name. The third drops an empty id but keeps an empty name.
  const std::vector<Case> cases = {
      {"a\tFront\nno tab here\n", {{"a", "Front"}}},
      {"a\tFront\n\nb\tBack\tCam", {{"a", "Front"}, {"b", "Back\tCam"}}},
      {"\tNameless\nc\t", {{"c", ""}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallbackCameraHost::ParseDevices(c.text), c.devices) << c.text;
  }
}

TEST_F(CallbackCameraHostTest, FormatAndStoppedCallbacksFireOncePerStart) {
  ASSERT_TRUE(Start());
  host.SetFormat("YUYV", 30, 1);
  // No callback is pending any more, but the format is still stored: one call, and a rate of 15.
  host.SetFormat("YUYV", 15, 1);
  EXPECT_EQ(formats, 1);
  EXPECT_EQ(host.Format().RateNumerator, 15);
  host.Stopped();
  host.Stopped();
  EXPECT_EQ(stops, 1);
}

TEST_F(CallbackCameraHostTest, StopDropsTheCallbacksSoALateReportReachesNobody) {
  ASSERT_TRUE(Start());
  host.Stop();
  EXPECT_EQ(app.Stops(), 1);
  app.ReportStopped();
  host.SetFormat("NV12", 30, 1);
  app.PushPattern(4, 2, 1);
  // Joined before the checks, so that a frame still on its way would be seen; otherwise an empty
  // list would prove little.
  app.JoinPattern();
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(formats, 0);
  EXPECT_TRUE(frames.empty());
}

TEST_F(CallbackCameraHostTest, TheAppMayReportFromInsideItsStartFunction) {
  // These reports arrive while host.Start still waits for the app's answer. A lock held across
  // that call would block here, and callbacks stored only after it would miss them.
  app.SetOnStart(FakeAppCamera::OnStart::ReportFormatAndFrame);
  ASSERT_TRUE(Start());
  EXPECT_EQ(formats, 1);
  EXPECT_EQ(frames, std::vector<std::int32_t>{8});
  app.SetOnStart(FakeAppCamera::OnStart::ReportStopped);
  // Starting again stores fresh callbacks, so the stopped report inside this second start is
  // counted, and the start itself still succeeds.
  ASSERT_TRUE(Start());
  EXPECT_EQ(stops, 1);
}

TEST_F(CallbackCameraHostTest, ControlsOnlyWhileAStartedCameraRuns) {
  EXPECT_EQ(host.Controls(), nullptr);
  // A refused start must leave the controls unavailable, just as before any start.
  app.AcceptStarts(false);
  EXPECT_FALSE(Start());
  EXPECT_EQ(host.Controls(), nullptr);
  app.AcceptStarts(true);
  ASSERT_TRUE(Start());
  EXPECT_EQ(host.Controls(), &host);
  host.Stop();
  EXPECT_EQ(host.Controls(), nullptr);
}

TEST_F(CallbackCameraHostTest, ReadsStateAndValue) {
  struct Case {
    CameraControl control;
    std::int32_t code;
    double value;
    CameraControlState state;
    std::optional<double> expected;
    std::string unit;
  };
  // Codes 9 and -1 lie outside the enum and fall back to Unknown. State and value are judged
  // apart, so 0.01 survives the bad code 9, while NaN and infinity both become no value.
  const std::vector<Case> cases = {
      {CameraControl::Exposure, 3, 0.02, CameraControlState::VerifiedManual, 0.02, "seconds"},
      {CameraControl::WhiteBalance, 2, std::nan(""), CameraControlState::Automatic, std::nullopt,
       "kelvin"},
      {CameraControl::Exposure, 9, 0.01, CameraControlState::Unknown, 0.01, "seconds"},
      {CameraControl::WhiteBalance, -1, INFINITY, CameraControlState::Unknown, std::nullopt,
       "kelvin"},
  };
  for (const auto& c : cases) {
    app.ScriptRead(static_cast<std::int32_t>(c.control), c.code, c.value);
    const CameraControlStatus status = host.Read(c.control);
    EXPECT_EQ(status.State, c.state) << c.code;
    EXPECT_EQ(status.Value, c.expected) << c.code;
    EXPECT_EQ(status.Unit, c.unit);
  }
}

TEST(CallbackCameraHostWithoutApp, AnswersNothingWithoutFunctions) {
  CallbackCameraHost host;
  // Empty callbacks are allowed too, and Stop must skip the missing app function instead of
  // calling null.
  EXPECT_FALSE(host.Start("cam", nullptr, nullptr, nullptr));
  host.Stop();
  EXPECT_EQ(host.Read(CameraControl::Exposure).State, CameraControlState::Unknown);
  EXPECT_FALSE(host.Read(CameraControl::Exposure).Value);
  EXPECT_FALSE(host.SetAutomatic(CameraControl::WhiteBalance, true));
}

TEST(NativeCameraFrameOverBgra, RefusesShortRowsAndOverflowingSizes) {
  static const std::uint8_t pixels[64] = {};
  struct Case {
    const std::uint8_t* pixels;
    std::int32_t width, height, row_bytes;
    bool valid;
  };
  // Four pixels of 4 bytes need 16 bytes a row, so 15 and 12 are refused. In the last row 0x40000
  // is exactly 4 × 0x10000, so the row length fits and only the total can refuse it: 0x10000 ×
  // 0x10000 is 2^32, which wraps to 0 in 32 bits.
  const std::vector<Case> cases = {
      {pixels, 4, 4, 16, true},
      {pixels, 4, 4, 15, false},
      {pixels, 4, 4, 12, false},
      {nullptr, 4, 4, 16, false},
      {pixels, 0, 4, 16, false},
      {pixels, 4, -1, 16, false},
      // 4 × width wraps to 4 in 32 bits.
      {pixels, 0x40000001, 1, 4, false},
      {pixels, 0x10000, 0x10000, 0x40000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativeCameraFrame::OverBgra(c.pixels, c.width, c.height, c.row_bytes).has_value(),
              c.valid)
        << c.width << "x" << c.height << " rows " << c.row_bytes;
  }
}

}  // namespace
}  // namespace lumora::looks
