/*
 * Drives CameraFaceSampler from request to sample against a fake camera, fake models and a virtual
 * clock. A request is started first and then answered by a delivered frame, because a frame that
 * arrives while nobody waits is dropped. Time moves only when a test advances the clock, so the
 * wait limits can be checked to the millisecond. The last test instead measures on a real thread
 * and therefore polls for results. Log lines serve as evidence too, which is why the fixture
 * restarts the log around a case.
 */
#include "engine/looks/camera/camera_face_sampler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log/app_log.h"
#include "engine/core/log/log_file_limits.h"
#include "testing/camera/fake_camera_control_device.h"
#include "testing/camera/fake_camera_service.h"
#include "testing/camera/fake_face_models.h"
#include "testing/eventually.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Control = testing::FakeCameraControlDevice::Control;

constexpr std::uint8_t kGrey = 120;

// Member order matters here: cameras_ is built from clock_, front_ and side_, and controls_ keeps
// a pointer to device_, so those must be declared earlier. made_ comes last and is therefore
// destroyed first, while the fakes its samplers refer to still exist.
class CameraFaceSamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is shared by the whole process, so an earlier case's state has to go before Start
    // points it at this folder.
    core::AppLog::ResetForTesting();
    // One folder per process: ctest runs the cases of this fixture side by side.
    root_ = fs::path(::testing::TempDir()) / ("camera_sampler_log-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    core::AppLog::Start(root_, core::LogFileLimits::Engine(), clock_);
    // The finder reports the box of the very landmarks the model returns, so the two fakes agree
    // on where the face is. A test that moves the landmarks has to rebuild the box as well.
    model_->landmarks = testing::ProjectedLandmarks(testing::FrontalCamera());
    finder_->faces = std::vector<FaceBounds>{testing::BoxOf(model_->landmarks)};
  }
  void TearDown() override {
    // Releasing a sampler writes to the log, so this has to finish before the log is reset and its
    // folder removed. Samplers a test has already disposed may still be listed, because a second
    // DisposeAsync is harmless.
    for (auto& sampler : made_) executor_.Run(sampler->DisposeAsync());
    made_.clear();
    core::AppLog::ResetForTesting();
    fs::remove_all(root_);
  }

  // A null `controls` selects the shared controls_; a camera without controls needs a fake built
  // over a null device instead. made_ keeps a strong reference, so a sampler outlives the test's
  // own pointer until TearDown.
  std::shared_ptr<CameraFaceSampler> Make(std::shared_ptr<ICameraControls> controls = nullptr,
                                          std::function<CameraFormat()> format = {}) {
    auto sampler = std::make_shared<CameraFaceSampler>(
        cameras_, controls ? controls : controls_, model_, finder_,
        CameraSamplerServices{clock_, executor_.Get(), std::move(format)});
    made_.push_back(sampler);
    return sampler;
  }

  // Runs the request as far as it can go without a frame or a clock step. On return it is normally
  // still waiting, either for a frame or for an earlier request to finish.
  testing::Outcome<std::optional<FaceSample>> Start(CameraFaceSampler& sampler,
                                                    core::CancellationToken token = {}) {
    auto outcome = executor_.Start(sampler.SampleAsync(token));
    executor_.RunUntilIdle();
    return outcome;
  }

  void Deliver(std::int32_t width = 640, std::int32_t height = 480, std::uint8_t grey = kGrey) {
    EXPECT_TRUE(cameras_.DeliverSolid(width, height, grey, grey, grey));
    executor_.RunUntilIdle();
  }

  // One request answered by one frame.
  std::optional<FaceSample> Sample(CameraFaceSampler& sampler) {
    // The request must be waiting before the frame is delivered; in the opposite order the frame
    // would be dropped and the outcome would stay open.
    auto outcome = Start(sampler);
    Deliver();
    EXPECT_TRUE(outcome.Done());
    return outcome.Done() ? outcome.Value() : std::nullopt;
  }

  // Delivers a frame only if the task is still open once the executor is idle. A lock gets the
  // frame it waits for, while an unlock, or a lock on a disposed sampler, ends without one.
  template <class T>
  T Run(core::Task<T> task) {
    auto outcome = executor_.Start(std::move(task));
    executor_.RunUntilIdle();
    if (!outcome.Done()) {
      Deliver();  // a lock waits for one frame
    }
    EXPECT_TRUE(outcome.Done());
    if constexpr (!std::is_void_v<T>) return outcome.Value();
  }

  std::vector<std::string> Lines(const std::string& starting) {
    // Flushing first makes sure that lines still on their way are counted, which matters most
    // where a test expects none.
    EXPECT_TRUE(core::AppLog::Flush(std::chrono::seconds(10)));
    std::vector<std::string> out;
    for (const auto& e : core::AppLog::Recent(0)) {
      // With start position 0, rfind can match only at the beginning, so this is a prefix test
      // that does not scan the rest of the message.
      if (e.message.rfind(starting, 0) == 0) out.push_back(e.message);
    }
    return out;
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  fs::path root_;
  std::shared_ptr<testing::FakeCamera> front_ =
      std::make_shared<testing::FakeCamera>("cam-front", "Front");
  std::shared_ptr<testing::FakeCamera> side_ =
      std::make_shared<testing::FakeCamera>("cam-side", "Side");
  testing::FakeCameraService cameras_{clock_, {front_, side_}};
  testing::FakeCameraControlDevice device_{{CameraControlState::Automatic, 0.01},
                                           {CameraControlState::Automatic, 5000}};
  std::shared_ptr<testing::FakeCameraControls> controls_ =
      std::make_shared<testing::FakeCameraControls>(&device_);
  std::shared_ptr<testing::FakeLandmarkModel> model_ =
      std::make_shared<testing::FakeLandmarkModel>();
  std::shared_ptr<testing::FakeFaceFinder> finder_ = std::make_shared<testing::FakeFaceFinder>();
  std::vector<std::shared_ptr<CameraFaceSampler>> made_;
};

TEST_F(CameraFaceSamplerTest, AFrameBecomesASampleWithItsCameraRecord) {
  const auto sampler = Make(nullptr, [] { return CameraFormat{"NV12", 30000, 1001}; });
  EXPECT_EQ(sampler->SubjectId().size(), 32u);
  EXPECT_EQ(sampler->SubjectId().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sampler->ControlStatus(), CameraControlStatusSet::None());

  const auto sample = Sample(*sampler);
  ASSERT_TRUE(sample);
  EXPECT_EQ(cameras_.StartCount(), 1);  // the first request started the camera
  EXPECT_EQ(sample->Regions.size(), 5u);
  EXPECT_NEAR(sample->YawDegrees, 0, 1);
  EXPECT_NEAR(sample->PitchDegrees, 0, 1);
  // Exact equality works because the virtual clock has not moved since the frame was delivered.
  EXPECT_EQ(sample->Timestamp, clock_.Now());
  EXPECT_FALSE(sample->ExposureLocked);
  ASSERT_TRUE(sample->Quality);
  EXPECT_EQ(sample->Quality->SubjectId, sampler->SubjectId());
  EXPECT_EQ(sample->Quality->Issues, FaceSampleIssue::Motion);  // no earlier landmarks
  ASSERT_TRUE(sample->Camera && sample->Camera->Identity);
  // The id is that of the active camera and the size that of the delivered frame. The last three
  // values are passed on unchanged from the format callback given to Make.
  const CameraCaptureIdentity expected{"cam-front", 640, 480, "BGRA8", "NV12", 30000, 1001};
  EXPECT_EQ(*sample->Camera->Identity, expected);
  EXPECT_EQ(sample->Camera->Controls, CameraControlHold::Inspect(device_));
  EXPECT_EQ(sampler->LatestMetadata(), sample->Camera);
  ASSERT_TRUE(sampler->LatestSample());
  EXPECT_EQ(*sampler->LatestSample(), *sample);

  // The first sample left landmarks to compare with, and the fake model returns the same ones
  // again, so the motion issue disappears.
  const auto second = Sample(*sampler);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Quality->Issues, FaceSampleIssue::None);
}

TEST_F(CameraFaceSamplerTest, NoUsableFrameAnswersNoneAfterItsWaitAndClearsTheLatestSample) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeCameraService&, const std::shared_ptr<ICamera>&)> change;
    // A request gives up after 100 ms when the sampler's camera is not the active one, but waits 2
    // s when the camera is right and just sends nothing.
    core::Duration wait;
  };
  const Case cases[] = {
      {"another camera active",
       [](auto& cameras, const auto& other) { cameras.SelectCamera(other); }, 100ms},
      {"no camera at all", [](auto& cameras, const auto&) { cameras.SelectCamera(nullptr); },
       100ms},
      {"no frame", [](auto&, const auto&) {}, 2s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left another camera or none selected, and the new sampler has to
    // begin with the front one.
    cameras_.SelectCamera(front_);
    const auto sampler = Make();
    ASSERT_TRUE(Sample(*sampler));
    // Makes sure there is a sample to clear; otherwise the last check of the loop would pass
    // without proving anything.
    ASSERT_TRUE(sampler->LatestSample());
    c.change(cameras_, side_);
    auto outcome = Start(*sampler);
    // Stops 1 ms short of the limit, at 99 ms or 1999 ms, so that both an early and a late answer
    // would fail.
    executor_.AdvanceAndRun(clock_, c.wait - 1ms);
    EXPECT_FALSE(outcome.Done());
    executor_.AdvanceAndRun(clock_, 1ms);
    ASSERT_TRUE(outcome.Done());
    EXPECT_FALSE(outcome.Value());
    EXPECT_FALSE(sampler->LatestSample());
  }
}

TEST_F(CameraFaceSamplerTest, TwoRequestsRunOneAfterTheOtherEachOnAFreshFrame) {
  const auto sampler = Make();
  ASSERT_TRUE(Sample(*sampler));  // the camera runs now
  Deliver(640, 480, 30);          // nobody asks: dropped
  // Both requests are open before any frame comes. The second waits behind the first, so the grey
  // 100 frame completes only the first and the second needs the grey 160 frame.
  auto first = Start(*sampler);
  auto second = Start(*sampler);
  Deliver(640, 480, 100);
  ASSERT_TRUE(first.Done());
  EXPECT_FALSE(second.Done());
  Deliver(640, 480, 160);
  ASSERT_TRUE(second.Done());
  ASSERT_TRUE(first.Value() && second.Value());
  // Each measured its own frame: the darker one first.
  const double forehead_first = first.Value()->Regions[0].Mean.R;
  const double forehead_second = second.Value()->Regions[0].Mean.R;
  // The raw greys differ by a factor of only 1.6, so the doubling needs means in linear light:
  // sRGB decoding turns 100 and 160 into about 0.127 and 0.352. The dropped grey 30 would give
  // about 0.013 and fail the 0.1 bound.
  EXPECT_GT(forehead_first, 0.1);
  EXPECT_GT(forehead_second, forehead_first * 2);
  // Three runs for four delivered frames: the opening sample and the two requests. The dropped
  // frame never reached the model.
  EXPECT_EQ(model_->calls, 3);
}

TEST_F(CameraFaceSamplerTest, CancellingARequestEndsItAndItsFrameGoesToTheNext) {
  const auto sampler = Make();
  core::CancellationSource cancel;
  auto outcome = Start(*sampler, cancel.Token());
  // Cancelled before any frame arrives, so the request has to end on the token alone. The
  // following Sample would stay open if the cancelled request still held its place.
  cancel.Cancel();
  executor_.RunUntilIdle();
  ASSERT_TRUE(outcome.Done());
  EXPECT_THROW(outcome.Value(), core::OperationCanceled);
  const auto next = Sample(*sampler);
  EXPECT_TRUE(next);
}

TEST_F(CameraFaceSamplerTest, FailuresOfTheModelsAndOfTheCopyPassThrough) {
  const auto sampler = Make();
  finder_->fail = true;
  auto failed = Start(*sampler);
  Deliver();
  ASSERT_TRUE(failed.Done());
  EXPECT_THROW(failed.Value(), std::runtime_error);

  finder_->fail = false;
  auto bad_copy = Start(*sampler);
  // Ten bytes, where 48 rows of 64 × 4 bytes need 12288, so the copy has to fail. The frame only
  // borrows this vector, which therefore has to live until Deliver returns.
  const std::vector<std::uint8_t> short_plane(10);
  NativeCameraFrame frame;
  frame.Width = 64;
  frame.Height = 48;
  frame.PixelFormat = CameraPixelFormat::Bgra;
  frame.Plane = short_plane;
  frame.Stride = 64 * 4;
  EXPECT_TRUE(cameras_.Deliver(frame));
  executor_.RunUntilIdle();
  ASSERT_TRUE(bad_copy.Done());
  EXPECT_TRUE(bad_copy.Failed());

  EXPECT_TRUE(Sample(*sampler));  // the gate was handed back each time
}

TEST_F(CameraFaceSamplerTest, ACameraChangeWhileWaitingAnswersNone) {
  const auto sampler = Make();
  auto outcome = Start(*sampler);
  // The switch happens while the request is already waiting. It then ends 100 ms later, as for an
  // inactive camera, and not after the 2 s allowed for a missing frame.
  cameras_.SelectCamera(side_);
  executor_.Run(cameras_.StartCameraAsync());
  Deliver();  // the side camera's frame is not the sampler's
  EXPECT_FALSE(outcome.Done());
  executor_.AdvanceAndRun(clock_, 100ms);
  ASSERT_TRUE(outcome.Done());
  EXPECT_FALSE(outcome.Value());
  // The side camera did deliver a frame, so zero runs show that it was ignored and not measured
  // and then discarded.
  EXPECT_EQ(model_->calls, 0);
}

// The smallest downward shift that puts `count` landmarks below a 480-row frame.
float ShiftLeaving(const LandmarkList& landmarks, std::size_t count) {
  // Sorts the heights from lowest in the picture upwards and moves the count-th one to exactly
  // 480, one past the last row. With heights 400, 390 and 380 and a count of 2 the shift is 90,
  // giving 490, 480 and 470. `count` must be at least 1, so the caller handles zero itself.
  std::vector<float> ys;
  for (const auto& p : landmarks) ys.push_back(p.Y);
  std::sort(ys.begin(), ys.end(), std::greater<>());
  return 480.0f - ys[count - 1];
}

TEST_F(CameraFaceSamplerTest, PoorCoverageClearsTheCropSoTheNextFrameRunsTheFinder) {
  struct Case {
    const char* name;
    std::size_t below;  // landmarks below the frame; the geometry still allows 23
    bool poor;
    // Finder runs over two samples. The first sample needs one; the second reuses the crop left by
    // a good sample, or runs the finder again if poor coverage cleared it.
    int finder_calls;
  };
  const Case cases[] = {
      {"whole face", 0, false, 1},
      {"chin below the frame", 20, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sampler = Make();
    model_->landmarks = testing::ProjectedLandmarks(testing::FrontalCamera());
    const float shift = c.below == 0 ? 0 : ShiftLeaving(model_->landmarks, c.below);
    for (auto& p : model_->landmarks) p.Y += shift;
    finder_->faces = std::vector<FaceBounds>{testing::BoxOf(model_->landmarks)};
    // The finder is shared by both cases, so its counter starts again for each.
    finder_->calls = 0;
    const auto first = Sample(*sampler);
    ASSERT_TRUE(first);
    // Only the coverage flag is masked out, so other issues reported for the same sample do not
    // affect the case.
    EXPECT_EQ((FaceSampleUsability::Assess(*first) & FaceSampleIssue::PoorCoverage) !=
                  FaceSampleIssue::None,
              c.poor);
    EXPECT_TRUE(Sample(*sampler));
    EXPECT_EQ(finder_->calls, c.finder_calls);
  }
}

// CameraSubjectHistory::TryAccept does not renew the sighting time of an existing subject, so good
// samples have to. Without that, the sample at i = 10 would come 3.0 s after the first and the
// subject would expire.
TEST_F(CameraFaceSamplerTest, GoodSamplesKeepTheSubjectFromExpiring) {
  const auto sampler = Make();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Sample(*sampler)) << i;
    clock_.Advance(300ms);  // 6 s in all: longer than the history's 3 s
  }
  EXPECT_TRUE(Lines("[landmarks] Position history expired").empty());
}

TEST_F(CameraFaceSamplerTest, LockingTwiceHoldsOnceAndUnlockingReturnsToAutomatic) {
  const auto sampler = Make();
  Run(sampler->UnlockExposureAsync());  // no hold: nothing
  EXPECT_TRUE(device_.Calls().empty());

  // The second lock finds the hold already taken: one hold, and one switch to manual for each
  // control. A second hold would record the fixed state as the one to restore.
  Run(sampler->LockExposureAsync({}));
  Run(sampler->LockExposureAsync({}));
  EXPECT_EQ(controls_->Holds(), 1);
  EXPECT_EQ(device_.Calls(), (std::vector<std::string>{"Exposure=false", "WhiteBalance=false"}));
  EXPECT_TRUE(sampler->ControlStatus().BothFixed());

  const auto sample = Sample(*sampler);
  ASSERT_TRUE(sample);
  EXPECT_TRUE(sample->ExposureLocked);
  EXPECT_TRUE(sample->Camera->Controls->BothFixed());

  Run(sampler->UnlockExposureAsync());
  EXPECT_EQ(device_.Calls(), (std::vector<std::string>{"Exposure=false", "WhiteBalance=false",
                                                       "Exposure=true", "WhiteBalance=true"}));
  EXPECT_EQ(sampler->ControlStatus(), CameraControlHold::Inspect(device_));
  // Unlocking updates the control status inside the latest metadata without needing a new frame,
  // while the identity stays that of the last sample.
  ASSERT_TRUE(sampler->LatestMetadata());
  EXPECT_EQ(sampler->LatestMetadata()->Controls, sampler->ControlStatus());
  EXPECT_EQ(sampler->LatestMetadata()->Identity, sample->Camera->Identity);
}

TEST_F(CameraFaceSamplerTest, ALockWaitsAtMostTwoSecondsForAFrame) {
  const auto sampler = Make();
  // Started directly because Run would deliver a frame and end the wait. Running out of time is
  // not a failure: the lock goes ahead and takes its hold without a frame.
  auto outcome = executor_.Start(sampler->LockExposureAsync({}));
  executor_.AdvanceAndRun(clock_, 1999ms);
  EXPECT_FALSE(outcome.Done());
  executor_.AdvanceAndRun(clock_, 1ms);
  ASSERT_TRUE(outcome.Done());
  EXPECT_FALSE(outcome.Failed());
  EXPECT_EQ(controls_->Holds(), 1);
}

TEST_F(CameraFaceSamplerTest, AFailedRestoreKeepsTheHoldForTheNextUnlock) {
  const auto sampler = Make();
  Run(sampler->LockExposureAsync({}));
  Control white = device_.Get(CameraControl::WhiteBalance);
  white.RefuseAutomatic = true;
  device_.Set(CameraControl::WhiteBalance, white);

  Run(sampler->UnlockExposureAsync());
  EXPECT_EQ(sampler->ControlStatus().WhiteBalance->State, CameraControlState::Failed);

  // Read again before changing it, because the unlock has altered the control since; writing back
  // the older copy would undo that.
  white = device_.Get(CameraControl::WhiteBalance);
  white.RefuseAutomatic = false;
  device_.Set(CameraControl::WhiteBalance, white);
  Run(sampler->UnlockExposureAsync());
  EXPECT_EQ(sampler->ControlStatus().WhiteBalance->State, CameraControlState::Automatic);
  const auto calls = device_.Calls();
  // Two attempts: the refused one and the one that succeeded. The hold is dropped only after
  // success, so the third unlock makes no device calls.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "WhiteBalance=true"), 2);
  Run(sampler->UnlockExposureAsync());  // forgotten now
  EXPECT_EQ(device_.Calls(), calls);
}

TEST_F(CameraFaceSamplerTest, WithoutCameraControlsTheHoldHoldsNothing) {
  // The controls object exists but has no device behind it. Passing a plain nullptr to Make would
  // select the fixture's working controls instead.
  const auto sampler = Make(std::make_shared<testing::FakeCameraControls>(nullptr));
  Run(sampler->LockExposureAsync({}));
  EXPECT_EQ(sampler->ControlStatus(), CameraControlStatusSet::None());
  const auto sample = Sample(*sampler);
  ASSERT_TRUE(sample);
  EXPECT_FALSE(sample->ExposureLocked);
  EXPECT_EQ(sample->Camera->Controls, CameraControlStatusSet::None());
}

TEST_F(CameraFaceSamplerTest, ReleasingRestoresTheCameraStopsItAndLogsOnce) {
  struct Case {
    const char* name;
    bool running_before;
    bool stop_on_dispose;
    int stops;
  };
  const Case cases[] = {
      {"started by the sampler", false, true, 1},
      {"already running", true, false, 0},
      {"already running, the host's sampler", true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts a fresh log for each case, so that the single release line can be counted. The fakes
    // are kept, which is why stops and holds are compared with their values from before.
    TearDown();
    SetUp();
    // Gives the cases the same stopped camera to begin with. It comes before stops_before is read,
    // so this stop is not counted.
    executor_.Run(cameras_.StopCameraAsync());
    if (c.running_before) executor_.Run(cameras_.StartCameraAsync());
    const int stops_before = cameras_.StopCount();
    const int holds_before = controls_->Holds();
    const auto sampler = Make();
    if (c.stop_on_dispose) sampler->FrameSource().SetStopCameraOnDispose(true);
    ASSERT_TRUE(Sample(*sampler));
    Run(sampler->LockExposureAsync({}));

    executor_.Run(sampler->DisposeAsync());
    // The repeated release must add nothing: the stop count and the single log line below cover
    // both calls.
    executor_.Run(sampler->DisposeAsync());
    EXPECT_EQ(cameras_.StopCount() - stops_before, c.stops);
    EXPECT_EQ(device_.Calls().back(), "WhiteBalance=true");
    EXPECT_EQ(Lines("[landmarks] Camera face sampler released.").size(), 1u);
    // After release a sample request throws, whereas a lock returns quietly and takes no hold.
    EXPECT_THROW(executor_.Run(sampler->SampleAsync({})), SamplerDisposedError);
    Run(sampler->LockExposureAsync({}));  // does nothing
    EXPECT_EQ(controls_->Holds() - holds_before, 1);
  }
}

TEST_F(CameraFaceSamplerTest, AFailedCameraStopIsLogged) {
  const auto sampler = Make();
  ASSERT_TRUE(Sample(*sampler));
  // No stop flag is set here. The sampler's own first request started the camera, so its release
  // tries to stop it, and the error text ends up in the log instead of being thrown.
  cameras_.FailStop("device busy");
  executor_.Run(sampler->DisposeAsync());
  EXPECT_EQ(Lines("[landmarks] Stopping the camera failed:"),
            std::vector<std::string>{"[landmarks] Stopping the camera failed: device busy"});
}

TEST_F(CameraFaceSamplerTest, DisposeReleasesInTheBackground) {
  auto sampler = Make();
  // The fixture's reference has to go, or the sampler could never expire. After the reset below,
  // only the pending release keeps it alive.
  made_.clear();
  sampler->Dispose();
  sampler->Dispose();
  const std::weak_ptr<CameraFaceSampler> weak = sampler;
  sampler.reset();
  executor_.RunUntilIdle();
  EXPECT_TRUE(weak.expired());  // kept only until its release had finished
  EXPECT_EQ(Lines("[landmarks] Camera face sampler released.").size(), 1u);
}

// A landmark model whose next run blocks until the test lets it go, and which checks that the
// frame's pixels stay as they were while it runs.
class BlockingLandmarkModel final : public ILandmarkModel {
 public:
  explicit BlockingLandmarkModel(std::shared_ptr<testing::FakeLandmarkModel> inner)
      : inner_(std::move(inner)) {}

  float Run(const CameraBitmap& bitmap, std::int32_t x, std::int32_t y, std::int32_t size,
            std::span<float> out) override {
    // Copied before blocking and compared after the inner run, so a frame written into the same
    // buffer at any point between shows up as a difference.
    const std::vector<std::uint8_t> before = *bitmap.Bitmap();
    {
      std::unique_lock lock(mu_);
      if (block_next_) {
        // Blocks one run only; later runs pass straight through.
        block_next_ = false;
        running_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, so the test can call Release and Runs meanwhile. The 10 s
        // limit keeps a failed test from hanging the pool's thread.
        changed_.wait_for(lock, 10s, [&] { return released_; });
        running_ = false;
      }
    }
    const float raw = inner_->Run(bitmap, x, y, size, out);
    std::lock_guard lock(mu_);
    if (*bitmap.Bitmap() != before) pixels_changed_ = true;
    ++runs_;
    return raw;
  }

  void BlockNext() {
    std::lock_guard lock(mu_);
    block_next_ = true;
    // Clears an earlier Release, which would otherwise let the next run through without blocking.
    released_ = false;
  }
  bool WaitUntilRunning() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return running_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    changed_.notify_all();
  }
  int Runs() const {
    std::lock_guard lock(mu_);
    return runs_;
  }
  bool PixelsChanged() const {
    std::lock_guard lock(mu_);
    return pixels_changed_;
  }

 private:
  std::shared_ptr<testing::FakeLandmarkModel> inner_;
  mutable std::mutex mu_;
  // Signals both ways, that the run has started and that it may go on; each waiter checks its own
  // flag under mu_.
  std::condition_variable changed_;
  bool block_next_ = false;
  bool running_ = false;
  bool released_ = false;
  bool pixels_changed_ = false;
  int runs_ = 0;
};

TEST_F(CameraFaceSamplerTest, AMeasurementBlockedPastTheLimitKeepsTheGateUntilItEnds) {
  // A real thread lets the measurement block while the test thread keeps running executor_. With
  // the fixture's executor the blocked model would stop the test itself.
  boost::asio::thread_pool pool(1);
  auto blocking = std::make_shared<BlockingLandmarkModel>(model_);
  // Built without Make, which would use the fixture's executor and model. It is therefore not in
  // made_, and the test has to dispose it.
  auto sampler =
      std::make_shared<CameraFaceSampler>(cameras_, controls_, blocking, finder_,
                                          CameraSamplerServices{clock_, pool.get_executor(), {}});
  // Results come back from the pool's thread at an unknown real time, so the executor is run again
  // and again until the condition holds.
  const auto drain_until = [&](auto done) {
    return testing::Eventually([&] {
      executor_.RunUntilIdle();
      return done();
    });
  };

  blocking->BlockNext();
  auto first = Start(*sampler);
  Deliver();
  ASSERT_TRUE(blocking->WaitUntilRunning());
  executor_.AdvanceAndRun(clock_, 2s);  // the limit ends the wait, not the measurement
  ASSERT_TRUE(first.Done());
  EXPECT_FALSE(first.Value());
  EXPECT_FALSE(sampler->LatestSample());

  auto second = Start(*sampler);
  Deliver(640, 480, 30);  // the second request is not made yet: nothing overwrites the frame
  // Longer than the 2 s limit, yet the second request stays open: waiting for the gate does not
  // use up its time for a frame.
  executor_.AdvanceAndRun(clock_, 3s);
  EXPECT_FALSE(second.Done());

  auto cancelled_source = core::CancellationSource();
  auto third = Start(*sampler, cancelled_source.Token());
  cancelled_source.Cancel();  // a caller who gives up while waiting for the gate
  EXPECT_TRUE(drain_until([&] { return third.Done(); }));
  EXPECT_THROW(third.Value(), core::OperationCanceled);

  blocking->Release();
  EXPECT_TRUE(testing::Eventually([&] { return blocking->Runs() == 1; }));
  // The second request now gets the gate and waits for a frame of its own.
  EXPECT_TRUE(drain_until([&] {
    // The moment at which the second request begins to wait is unknown and earlier frames are
    // dropped, so frames are sent until one is taken.
    if (!second.Done()) cameras_.DeliverSolid(640, 480, kGrey, kGrey, kGrey);
    return second.Done();
  }));
  EXPECT_TRUE(second.Value());
  EXPECT_FALSE(blocking->PixelsChanged());

  // The release has to finish while the pool can still run work, so the join comes last.
  auto disposed = executor_.Start(sampler->DisposeAsync());
  EXPECT_TRUE(drain_until([&] { return disposed.Done(); }));
  pool.join();
}

}  // namespace
}  // namespace lumora::looks
