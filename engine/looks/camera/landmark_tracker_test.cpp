/*
 * Drives the tracker frame by frame with a fake model, a fake finder and a virtual clock, and
 * judges it by the frames returned, the number of finder calls and the log lines written. Model
 * and finder start out agreeing on one frontal face; the tests then change the answer of one or
 * both, or move the clock. The fixture's bitmap stays the same throughout.
 */
#include "engine/looks/camera/landmark_tracker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log/app_log.h"
#include "engine/core/log/log_file_limits.h"
#include "testing/camera/fake_face_models.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LandmarkTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::AppLog::ResetForTesting();
    // One folder per process: ctest runs the cases of this fixture side by side.
    root_ = fs::path(::testing::TempDir()) / ("landmark_tracker_log-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    core::AppLog::Start(root_, core::LogFileLimits::Engine(), clock_);
    model_->landmarks = testing::ProjectedLandmarks(testing::FrontalCamera());
    // The finder's box is taken from the model's own landmarks, so both fakes describe the same
    // face.
    face_ = testing::BoxOf(model_->landmarks);
    finder_->faces = std::vector<FaceBounds>{face_};
  }
  void TearDown() override {
    core::AppLog::ResetForTesting();
    fs::remove_all(root_);
  }

  std::optional<LandmarkFrame> Frame() { return executor_.Run(tracker_.DetectAsync(bitmap_)); }

  // Log lines of the category, in order.
  std::vector<std::string> Lines(const std::string& starting) {
    EXPECT_TRUE(core::AppLog::Flush(std::chrono::seconds(10)));
    std::vector<std::string> out;
    for (const auto& e : core::AppLog::Recent(0)) {
      if (e.message.rfind("[landmarks] " + starting, 0) == 0) out.push_back(e.message);
    }
    return out;
  }

  void Shift(float dx) {
    // Moves the model's face only; finder_->faces keeps the old box unless the test sets it too.
    for (auto& p : model_->landmarks) p.X += dx;
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  fs::path root_;
  std::shared_ptr<testing::FakeLandmarkModel> model_ =
      std::make_shared<testing::FakeLandmarkModel>();
  std::shared_ptr<testing::FakeFaceFinder> finder_ = std::make_shared<testing::FakeFaceFinder>();
  CameraSubjectHistory history_{clock_};
  // Declared after everything it is built from, since members are initialised in that order. It
  // keeps references to history_ and clock_, which are destroyed after it for the same reason.
  LandmarkTracker tracker_{model_, finder_, history_, "subject-1", clock_};
  CameraBitmap bitmap_{
      std::make_shared<const std::vector<std::uint8_t>>(640 * 480 * 4), 640, 480, {}};
  FaceBounds face_{};
};

TEST_F(LandmarkTrackerTest, TheFirstFaceIsAcceptedAtOnceAndThenTrackedWithoutTheFinder) {
  const auto first = Frame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Quality.Issues, FaceSampleIssue::Motion);  // no previous landmarks
  EXPECT_EQ(first->Quality.SubjectId, "subject-1");
  EXPECT_GT(first->Confidence, 0.99f);
  ASSERT_EQ(first->Landmarks->size(), 468u);
  EXPECT_NEAR((*first->Landmarks)[1].X, model_->landmarks[1].X, 1e-3f);
  EXPECT_NEAR((*first->Landmarks)[1].Y, model_->landmarks[1].Y, 1e-3f);
  ASSERT_TRUE(tracker_.Crop());
  EXPECT_EQ(finder_->calls, 1);

  const auto second = Frame();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Quality.Issues, FaceSampleIssue::None);
  EXPECT_EQ(second->Quality.MotionFraction, 0);
  // Still one call: the second frame ran on the crop left by the first.
  EXPECT_EQ(finder_->calls, 1);
  EXPECT_EQ(Lines("Raw confidence").size(), 2u);
}

TEST_F(LandmarkTrackerTest, RefusalsByTheFinderAndTheModel) {
  struct Case {
    const char* name;
    std::optional<std::vector<FaceBounds>> faces;
    float raw;
    std::string line;
  };
  const FaceBounds other{face_.X + 300, face_.Y, face_.Width, face_.Height};
  // With two faces or none the frame ends before the model runs, so the 20 plays no part there. A
  // raw -5 gives 1 / (1 + e^5), about 0.0067, logged as 0.007.
  const Case cases[] = {
      {"two faces", std::vector<FaceBounds>{face_, other}, 20,
       "[landmarks] Rejected: multiple visible faces (count=2)."},
      {"no face", std::vector<FaceBounds>{}, 20, "[landmarks] Rejected: no face found (count=0)."},
      {"low confidence", std::vector<FaceBounds>{face_}, -5,
       "[landmarks] Rejected: model confidence (value=0.007)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Renews the log for each case, so exactly one line can be expected. SetUp does not rebuild
    // the fixture's history and tracker, hence the local ones below.
    TearDown();
    SetUp();
    CameraSubjectHistory history(clock_);
    LandmarkTracker tracker(model_, finder_, history, "s", clock_);
    finder_->faces = c.faces;
    model_->raw_confidence = c.raw;
    EXPECT_FALSE(executor_.Run(tracker.DetectAsync(bitmap_)));
    EXPECT_EQ(Lines("Rejected"), std::vector<std::string>{c.line});
  }
}

TEST_F(LandmarkTrackerTest, ASecondPersonBesideTheSubjectIsRefused) {
  ASSERT_TRUE(Frame());
  // Without a crop the next frame goes to the finder at once instead of waiting for the periodic
  // check.
  tracker_.ClearCrop();
  finder_->faces = std::vector<FaceBounds>{{face_.X + 300, face_.Y, face_.Width, face_.Height}};
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Lines("Rejected"),
            std::vector<std::string>{"[landmarks] Rejected: found face outside subject position."});
}

TEST_F(LandmarkTrackerTest, AbruptMotionIsRejectedAndTheNextFrameDetectsAfresh) {
  ASSERT_TRUE(Frame());
  // 0.3 of the width lies above the motion limit of 0.2 but within the half width that still
  // counts as the same position; a much larger shift would be refused for its position first.
  Shift(face_.Width * 0.3f);
  finder_->faces = std::vector<FaceBounds>{testing::BoxOf(model_->landmarks)};
  EXPECT_FALSE(Frame());
  const auto lines = Lines("Rejected");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[landmarks] Rejected: abrupt motion (fraction=0.3", 0), 0u) << lines[0];
  EXPECT_FALSE(tracker_.Crop());
  const int calls = finder_->calls;
  EXPECT_TRUE(Frame());  // same place as the rejected landmarks: no motion
  EXPECT_EQ(finder_->calls, calls + 1);
}

TEST_F(LandmarkTrackerTest, TheSameRejectionIsLoggedOnceEveryTwoSeconds) {
  finder_->faces = std::vector<FaceBounds>{};
  // The rejections come every 0.3 s from 0 to 2.7 s. The first is logged, those up to 1.8 s are
  // suppressed, and the one at 2.1 s is logged again.
  for (int i = 0; i < 10; ++i) {
    EXPECT_FALSE(Frame());
    clock_.Advance(300ms);  // 3 s in all
  }
  EXPECT_EQ(Lines("Rejected").size(), 2u);
}

TEST_F(LandmarkTrackerTest, ExpiryWaitsForOneConsistentFace) {
  ASSERT_TRUE(Frame());
  // Each of the following frames goes through the finder, because an unconfirmed face leaves no
  // crop behind.
  clock_.Advance(3s);
  EXPECT_FALSE(Frame());  // expired: confirming, first sighting
  EXPECT_EQ(Lines("Position history expired").size(), 1u);
  clock_.Advance(150ms);
  EXPECT_FALSE(Frame());
  clock_.Advance(150ms);
  EXPECT_TRUE(Frame());  // third sighting, 0.3 s after the first
}

TEST_F(LandmarkTrackerTest, TheFinderRechecksEveryThirtiethFrame) {
  // Frame 1 calls the finder for want of a crop and resets the count; frames 2 to 31 bring it to
  // 30, which triggers the second call.
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(Frame()) << i;
  EXPECT_EQ(finder_->calls, 2);
  EXPECT_EQ(Lines("Raw confidence").size(), 5u);  // only the first five runs
}

}  // namespace
}  // namespace lumora::looks
