// Measuring, applying a look once and holding another over the four mock lights and the simulated
// face on virtual time, every light change recorded in order and compared with the recording
// kept beside this test. The run is seeded and clocked, so the lights get the same values in the
// same order on every run; a change of the recording is a change of what Looks writes.
//
// To record anew, run the test with LUMORA_LOOKS_RECORDING set to a file path, and put what it
// writes there into lighting_recording.inc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/log/app_log.h"
#include "engine/looks/control/lighting_controller.h"
#include "testing/looks/controller_harness.h"
#include "testing/scoped_app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;

constexpr char kRecorded[] =
#include "engine/looks/control/lighting_recording.inc"
    ;

class LightingRecordingTest : public ::testing::Test {
 protected:
  LightingRecordingTest() {
    h_.FollowAmbient(ambient_);
    h_.StartAtThirty();
  }

  template <class T>
  void Run(core::Task<T> task, core::Duration limit) {
    auto outcome = h_.Executor().Start(std::move(task));
    ASSERT_TRUE(h_.RunUntilDone(outcome, limit));
  }

  void Idle(core::Duration span) {
    h_.RunUntil([] { return false; }, span);
  }

  std::string Recording() const {
    std::ostringstream out;
    for (const auto& change : h_.Changes())
      out << change.Id << ' ' << change.State.ToString() << '\n';
    return out.str();
  }

  LightingController& C() { return h_.Controller(); }

  std::shared_ptr<double> ambient_ = std::make_shared<double>(0.085);
  ControllerHarness h_{{"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}};
  testing::ScopedAppLog log_{h_.Clock()};
};

TEST_F(LightingRecordingTest, MeasureApplyAndHoldWriteTheRecordedValuesInTheRecordedOrder) {
  h_.RecordChanges();
  Run(C().MeasureAsync(h_.Sampler(), FaceSource::Simulated, [](const MeasureProgress&) {}), 30min);
  ASSERT_TRUE(C().Profile());

  // Once, a built-in look with the default tolerances.
  Run(C().ApplyAsync(h_.Sampler(), h_.Look("sunset", 80), false, {}), 30min);

  // Held: a quiet watch, a brighter room that drifts the face, a change made elsewhere and the
  // return to the look, then the stop.
  C().SetTolerances({.Brightness = 0.2, .Colour = 0.2});
  Run(C().StartContinuousAsync(h_.Sampler(), h_.Look("daylight", 65)), 30min);
  ASSERT_TRUE(C().HoldRunning()) << C().StatusText();
  Idle(40s);
  *ambient_ = 0.25;
  Idle(60s);
  h_.UserChange("mock-warm-panel", {.Brightness = 5});
  Idle(10s);
  C().ReturnToPreset();
  Idle(60s);
  Run(C().StopKeepActiveAsync(), 1min);
  ASSERT_FALSE(C().HoldRunning());

  const std::string recording = Recording();
  if (const char* path = std::getenv("LUMORA_LOOKS_RECORDING")) {
    std::ofstream out(path, std::ios::binary);
    out << "R\"(" << recording << ")\"\n";
  }
  EXPECT_FALSE(recording.empty());
  EXPECT_EQ(recording, std::string(kRecorded));
}

}  // namespace
}  // namespace lumora::looks
