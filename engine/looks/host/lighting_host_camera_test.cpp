// The host's camera steps against the fake app camera: the preview's start and one-frame refresh,
// its stop, the lost-camera retry on virtual time, the camera list refresh, access changes and the
// face sampler's making.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/json/parse.hpp>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/model/light_manager.h"
#include "engine/looks/host/lighting_host.h"
#include "engine/looks/host/view_model_page.h"
#include "testing/camera/fake_app_camera.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::FakeAppCamera;

// The C functions carry no state: the host under test is the current one.
LightingHost* g_host = nullptr;

void FormatIn(const char* format, std::int32_t numerator, std::int32_t denominator) {
  g_host->CameraHost()->SetFormat(format == nullptr ? "" : format, numerator, denominator);
}
// OverBgra can give nothing for the pixels and sizes it is handed; such a frame is dropped here
// and does not reach the camera host.
void FrameIn(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
             std::int32_t row_bytes) {
  if (const auto frame = NativeCameraFrame::OverBgra(pixels, width, height, row_bytes)) {
    g_host->CameraHost()->Push(*frame);
  }
}
void StoppedIn() { g_host->CameraHost()->Stopped(); }

// Stands in for the page: the tests set its plain fields, and the load and refresh methods only
// count their calls. While the host runs, the fields are touched through Owner().Send, so the test
// and the owner thread do not race for them.
class CameraPage final : public ILightingPage {
 public:
  void PageLoaded() override {}
  void Close() override {}
  std::optional<FaceRegion> SelectedRegion() const override { return std::nullopt; }
  void SelectRegion(std::optional<FaceRegion>) override {}
  bool Command(const PageWord&) override { return true; }
  LightingSnapshot Snapshot(const SnapshotArgs& args) override {
    LightingSnapshot s;
    s.Revision = args.Revision;
    return s;
  }
  std::optional<std::string> AppliedLookName() const override { return std::nullopt; }
  core::Task<void> CancelAsync() override { co_return; }
  core::Event<std::string>& Changed() override { return changed; }
  bool IsCameraSource() const override { return camera_source; }
  bool IsCameraPreviewOn() const override { return preview; }
  std::optional<bool> CameraSamplerReady() const override { return sampler_ready; }
  core::Task<void> LoadCamerasAsync() override {
    ++loads;
    co_return;
  }
  core::Task<void> RefreshPreviewAsync() override {
    ++preview_refreshes;
    co_return;
  }
  core::Task<void> RefreshReadingsAsync() override {
    ++readings;
    co_return;
  }

  // Setting a field tells the host nothing; a test that wants a reaction raises this event with
  // the property's name.
  core::Event<std::string> changed;
  bool camera_source = true;
  bool preview = false;
  // Three states: empty while no sampler was made, true once one was, false after a failure. The
  // host's stop and refresh steps depend on which it is.
  std::optional<bool> sampler_ready;
  int loads = 0;
  int preview_refreshes = 0;
  int readings = 0;
};

class LightingHostCameraTest : public ::testing::Test {
 protected:
  // The order matters: g_host is set before the fake's functions are registered, because the fake
  // reports back through it, and the camera list is in place before Open.
  LightingHostCameraTest()
      : host_(LightingHost::Start(clock_, [this](LightingHost&) { return page_; })) {
    g_host = &host_;
    host_.CameraHost()->Register({&FakeAppCamera::StartFunction, &FakeAppCamera::StopFunction,
                                  &FakeAppCamera::ReadFunction,
                                  &FakeAppCamera::SetAutomaticFunction});
    host_.SetCameraDevices("cam-a\tCamera A\ncam-b\tCamera B\n");
    host_.Open();
    Drain();
    // The opening publish, so that only the camera's waits are left on the clock.
    EXPECT_TRUE(clock_.WaitForTimers(1));
    clock_.Advance(LightingHost::kPublishDelay);
    Drain();
  }

  // Runs what the owner thread has queued, twice over for the steps it queues itself.
  void Drain() {
    // Send returns after its function has run. With a frame's step queued, the first empty Send
    // waits behind it, the second behind a step which that one queued, and the third behind one
    // more.
    for (int i = 0; i < 3; ++i) host_.Owner().Send([] {});
  }
  void SetPreview(bool on) {
    host_.Owner().Send([this, on] {
      page_->preview = on;
      page_->changed.Raise("IsCameraPreviewOn");
    });
    Drain();
    // The change's publish, so that only the camera's waits are left on the clock.
    EXPECT_TRUE(clock_.WaitForTimers(1));
    clock_.Advance(LightingHost::kPublishDelay);
    Drain();
  }
  // Adds both kinds of refresh, so an expected 1 means one refresh of either kind. The counters
  // are read on the owner thread, and Send's wait makes n ready to return.
  int Readings() {
    int n = 0;
    host_.Owner().Send([&] { n = page_->readings + page_->preview_refreshes; });
    return n;
  }

  // The declaration order counts: Start takes clock_ and a lambda that hands out page_, so both
  // must exist before host_ is initialised. host_ is a reference, so the fixture does not destroy
  // the host.
  testing::VirtualClock clock_;
  std::shared_ptr<CameraPage> page_ = std::make_shared<CameraPage>();
  LightingHost& host_;
  FakeAppCamera app_{{&FormatIn, &FrameIn, &StoppedIn}};
};

TEST_F(LightingHostCameraTest, ThePreviewStartsTheCameraOnceAndRefreshesOnItsFirstFrameOnly) {
  SetPreview(true);
  SetPreview(true);
  EXPECT_EQ(app_.Starts(), std::vector<std::string>{"cam-a"});
  EXPECT_EQ(Readings(), 0);
  app_.PushPattern(8, 4, 5);
  app_.JoinPattern();
  Drain();
  EXPECT_EQ(Readings(), 1);
  app_.PushPattern(8, 4, 3);
  app_.JoinPattern();
  Drain();
  // Still 1: the second pattern comes from the same camera start, whose first frame has been dealt
  // with.
  EXPECT_EQ(Readings(), 1);
  EXPECT_EQ(app_.Stops(), 0);
}

TEST_F(LightingHostCameraTest, TheFirstFrameRefreshesThePresentedPreviewAndSkipsAFailedSampler) {
  // flyoutPreview is known only while the flyout is open, so flyoutOpen goes first. With the
  // preview presented, the first frame calls RefreshPreviewAsync instead of RefreshReadingsAsync.
  host_.Command("flyoutOpen", "", 0);
  host_.Command("flyoutPreview", "", 1);
  SetPreview(true);
  app_.PushPattern(8, 4, 1);
  app_.JoinPattern();
  Drain();
  host_.Owner().Send([this] {
    EXPECT_EQ(page_->preview_refreshes, 1);
    EXPECT_EQ(page_->readings, 0);
  });

  SetPreview(false);
  // Set while the preview is off, so the next start's first frame finds a failed sampler. That
  // frame adds no refresh, and the total stays at the 1 from the first half.
  host_.Owner().Send([this] { page_->sampler_ready = false; });
  SetPreview(true);
  app_.PushPattern(8, 4, 1);
  app_.JoinPattern();
  Drain();
  EXPECT_EQ(Readings(), 1);
}

TEST_F(LightingHostCameraTest, TurningThePreviewOffStopsTheCameraUnlessASamplerUsesIt) {
  struct Case {
    std::optional<bool> sampler_ready;
    int stops;
  };
  // With no sampler or a failed one the camera has no other user, and one stop is expected; with a
  // ready sampler the count must not move.
  for (const Case& c : {Case{std::nullopt, 1}, Case{false, 1}, Case{true, 0}}) {
    const int before = app_.Stops();
    SetPreview(true);
    host_.Owner().Send([&] { page_->sampler_ready = c.sampler_ready; });
    SetPreview(false);
    EXPECT_EQ(app_.Stops() - before, c.stops);
    host_.Owner().Send([&] { page_->sampler_ready.reset(); });
    // Whatever still runs stops before the next case.
    SetPreview(true);
    SetPreview(false);
  }
}

TEST_F(LightingHostCameraTest, TheNextSamplerGetsThePreviewsCameraBackAfterAReleaseStoppedIt) {
  const auto sampler_changed = [this](std::optional<bool> ready) {
    host_.Owner().Send([&] {
      page_->sampler_ready = ready;
      page_->changed.Raise("CameraSamplerReady");
    });
    Drain();
  };
  SetPreview(true);
  // The released sampler took the camera start as its own and stopped it.
  host_.Owner().Send([this] { host_.Run("stop", host_.Cameras()->StopCameraAsync()); });
  Drain();
  ASSERT_EQ(app_.Stops(), 1);
  sampler_changed(true);
  EXPECT_EQ(app_.Starts(), (std::vector<std::string>{"cam-a", "cam-a"}));
  // A running camera is left alone, and without the preview nothing starts.
  sampler_changed(std::nullopt);
  EXPECT_EQ(app_.Starts().size(), 2u);
  // The sampler state is empty at this point, so this stops the camera; the ready sampler that
  // follows finds the preview off, and the starts stay at 2.
  SetPreview(false);
  sampler_changed(true);
  EXPECT_EQ(app_.Starts().size(), 2u);
}

TEST_F(LightingHostCameraTest, ALostCameraIsStartedAgainAfterTheRetryDelayAndAMargin) {
  testing::ScopedAppLog log;
  SetPreview(true);
  ASSERT_EQ(app_.Starts().size(), 1u);
  const auto wait = host_.Cameras()->RetryDelay() + LightingHost::kLostCameraMargin;
  app_.ReportStopped();
  Drain();
  // The retry's timer must be on the clock before time moves; set later, its delay would count
  // from the later time.
  ASSERT_TRUE(clock_.WaitForTimers(1));
  // A second report while the retry waits starts no second loop.
  app_.ReportStopped();
  Drain();
  EXPECT_EQ(clock_.PendingTimers(), 1u);
  // One millisecond short of the wait nothing may start; the last millisecond brings the second
  // start.
  clock_.Advance(wait - 1ms);
  Drain();
  EXPECT_EQ(app_.Starts().size(), 1u);
  clock_.Advance(1ms);
  Drain();
  EXPECT_EQ(app_.Starts(), (std::vector<std::string>{"cam-a", "cam-a"}));
  EXPECT_EQ(clock_.PendingTimers(), 0u);
}

TEST_F(LightingHostCameraTest, ALostCameraIsNotRetriedOnceThePreviewIsOff) {
  SetPreview(true);
  app_.ReportStopped();
  Drain();
  ASSERT_TRUE(clock_.WaitForTimers(1));
  SetPreview(false);
  // The whole wait passes although SetPreview already moved the clock by kPublishDelay, so the
  // retry has surely come due. It finds the preview off, starts nothing and sets no further timer.
  clock_.Advance(host_.Cameras()->RetryDelay() + LightingHost::kLostCameraMargin);
  Drain();
  EXPECT_EQ(app_.Starts().size(), 1u);
  EXPECT_EQ(clock_.PendingTimers(), 0u);
}

TEST_F(LightingHostCameraTest, AccessChangesReachTheServiceAndTheListRefreshesWhileItMatters) {
  host_.Command("cameraAccessDenied", "", 1);
  Drain();
  EXPECT_TRUE(host_.Cameras()->IsAccessDenied());
  host_.Command("cameraAccessDenied", "", 0);
  Drain();
  EXPECT_FALSE(host_.Cameras()->IsAccessDenied());

  // Counts the list loads through three cases: flyout closed and preview off gives none, the open
  // flyout alone adds one, and the preview alone adds another, so 0, 1 and 2.
  const auto loads = [this] {
    int n = 0;
    host_.Owner().Send([&] { n = page_->loads; });
    return n;
  };
  host_.SetCameraDevices("cam-a\tCamera A\n");
  Drain();
  EXPECT_EQ(loads(), 0);
  host_.Command("flyoutOpen", "", 0);
  host_.SetCameraDevices("cam-b\tCamera B\n");
  Drain();
  EXPECT_EQ(loads(), 1);
  host_.Command("flyoutClose", "", 0);
  SetPreview(true);
  host_.SetCameraDevices("cam-a\tCamera A\n");
  Drain();
  EXPECT_EQ(loads(), 2);
}

TEST(LightingHostOpen, OpeningRefreshesTheReadingsOnlyOffTheCamera) {
  for (const bool camera_source : {true, false}) {
    // Not deleted, because the host goes on using its clock after this pass of the loop.
    testing::VirtualClock& clock = *new testing::VirtualClock();
    auto page = std::make_shared<CameraPage>();
    page->camera_source = camera_source;
    LightingHost& host = LightingHost::Start(clock, [page](LightingHost&) { return page; });
    host.Open();
    for (int i = 0; i < 3; ++i) host.Owner().Send([] {});
    // On the camera the first frame brings the readings, so opening gives 0; any other source gets
    // its 1 from Open itself.
    host.Owner().Send([&] { EXPECT_EQ(page->readings, camera_source ? 0 : 1) << camera_source; });
  }
}

TEST(LightingHostSampler, NoSamplerWithoutACameraOrWhenTheModelsFail) {
  testing::ScopedAppLog log;
  testing::VirtualClock clock;
  LightingHost& bare = LightingHost::Start(clock, nullptr);
  bare.Owner().Send([&] { EXPECT_EQ(bare.CreateSampler(), nullptr); });

  LightingHost& failing = LightingHost::Start(LightingHost::Options{
      .Clock = clock, .Detector = []() -> std::unique_ptr<IInferenceSession> {
        try {
          throw std::runtime_error("the network is missing");
        } catch (...) {
          // throw_with_nested has to be called in the handler: it wraps the exception being
          // handled, so the missing network lies inside the outer error.
          std::throw_with_nested(std::runtime_error("Could not open the detector"));
        }
      }});
  failing.SetCameraDevices("cam-a\tCamera A\n");
  failing.Owner().Send([&] { EXPECT_EQ(failing.CreateSampler(), nullptr); });
  core::AppLog::Flush(1s);
  const auto messages = log.Messages();
  // The line carries the inner error's text, not "Could not open the detector", and the host
  // without a camera adds no such line.
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "[landmarks] No camera face sampler: the network is missing"),
            1);
}

// The real page over the host whose face models fail: the page says so and the Warning is logged.
TEST(LightingHostSampler, AFailingSamplerFactoryGivesThePagesStatusAndAWarning) {
  testing::ScopedAppLog log;
  // The host and its page outlive the test, and so does their clock.
  testing::VirtualClock& clock = *new testing::VirtualClock();
  const auto settings = std::make_shared<testing::InMemorySettingsService>();
  const auto lights = std::make_shared<core::LightManager>();
  LightingHost& host = LightingHost::Start(LightingHost::Options{
      .Clock = clock,
      .Page = [&](LightingHost& h) -> std::shared_ptr<ILightingPage> {
        return ViewModelPage::Create(
            h, {.Settings = settings,
                .Lights = lights,
                .Lookup = [](const std::shared_ptr<core::ILight>&) { return nullptr; }});
      },
      .Detector = []() -> std::unique_ptr<IInferenceSession> {
        throw std::runtime_error("the network is missing");
      }});
  g_host = &host;
  FakeAppCamera app({&FormatIn, &FrameIn, &StoppedIn});
  host.CameraHost()->Register({&FakeAppCamera::StartFunction, &FakeAppCamera::StopFunction,
                               &FakeAppCamera::ReadFunction, &FakeAppCamera::SetAutomaticFunction});
  host.SetCameraDevices("cam-a\tCamera A\n");
  host.Open();
  // The page's steps and the publish, on virtual time.
  for (int i = 0; i < 20; ++i) {
    // The test does not know how many steps the page's start takes, so it does not wait for
    // timers: each of the 20 rounds runs what is queued, then makes a pending publish due.
    for (int j = 0; j < 3; ++j) host.Owner().Send([] {});
    clock.Advance(LightingHost::kPublishDelay);
  }
  for (int j = 0; j < 3; ++j) host.Owner().Send([] {});
  const auto doc = boost::json::parse(host.SnapshotText()).as_object();
  EXPECT_EQ(doc.at("source").as_string(), "Camera");
  // False and not null: making a sampler was tried and failed, where null would mean that there
  // was no result yet.
  EXPECT_EQ(doc.at("cameraSamplerReady"), false);
  EXPECT_EQ(doc.at("status").as_string(), "Couldn't start face tracking.");
  core::AppLog::Flush(1s);
  const auto messages = log.Messages();
  EXPECT_GE(std::count(messages.begin(), messages.end(),
                       "[landmarks] No camera face sampler: the network is missing"),
            1);
}

}  // namespace
}  // namespace lumora::looks
