/*
 * Tests TrackedFace::From against a fake camera service and a virtual clock. World sets up a
 * situation in which the face is drawn, and the table then changes it case by case to see whether
 * that still holds. The changes are balanced so that the other conditions keep passing where they
 * can, which ties a refusal to the intended check. A second test follows the points and the time
 * stamp through the conversion.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "engine/looks/camera/tracked_face.h"
#include "testing/camera/fake_camera_service.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

// Declaration order matters: cameras is built from clock, first and second, so these must come
// before it.
struct World {
  lumora::testing::VirtualClock clock;
  lumora::testing::TestExecutor executor;
  std::shared_ptr<ICamera> first = std::make_shared<lumora::testing::FakeCamera>("cam-1", "Desk");
  std::shared_ptr<ICamera> second = std::make_shared<lumora::testing::FakeCamera>("cam-2", "USB");
  lumora::testing::FakeCameraService cameras{clock, {first, second}};
  FaceSample sample;

  World() {
    // The camera has to be running before the frame is delivered at the end of the constructor.
    executor.Run(cameras.StartCameraAsync());
    // A 640 x 480 face of cam-1, taken 0.5 s before now; the last frame arrived just now.
    auto spec = lumora::testing::GreySpec(0.2);
    spec.Landmarks = lumora::testing::SharedLandmarks(lumora::testing::FrontalCamera());
    spec.Camera = lumora::testing::FixedCamera("cam-1");
    spec.Camera->Identity->Width = 640;
    spec.Camera->Identity->Height = 480;
    sample = lumora::testing::BuildSample(spec);
    // The sample is stamped before the clock moves and the frame is delivered after it, so the
    // sample is 500 ms old while the frame is brand new.
    sample.Timestamp = clock.Now();
    clock.Advance(500ms);
    cameras.DeliverSolid(640, 480, 0, 0, 0);
  }
};

// The age limit is tried from both sides: 500 + 499 = 999 ms is drawn and 500 + 500 = 1000 ms is
// not. The older cases move the sample's stamp back instead of advancing the clock, which leaves
// the camera frame recent.
TEST(TrackedFaceFromTest, OnlyAFreshUsableSampleOfTheShownPictureIsDrawn) {
  struct Case {
    const char* name;
    std::function<void(World&)> change;
    bool drawn;
  };
  const Case cases[] = {
      {"0.5 s old with a matching recent frame", [](World&) {}, true},
      {"0.999 s old", [](World& w) { w.clock.Advance(499ms); }, true},
      {"1 s old", [](World& w) { w.sample.Timestamp -= 500ms; }, false},
      {"1.2 s old", [](World& w) { w.sample.Timestamp -= 700ms; }, false},
      {"no camera metadata", [](World& w) { w.sample.Camera.reset(); }, false},
      {"metadata without identity", [](World& w) { w.sample.Camera->Identity.reset(); }, false},
      {"the user switched cameras",
       [](World& w) {
         // The second camera delivers a frame of the same size, so the size check still passes and
         // the camera id is what differs.
         w.cameras.SelectCamera(w.second);
         w.executor.Run(w.cameras.StartCameraAsync());
         w.cameras.DeliverSolid(640, 480, 0, 0, 0);
       },
       false},
      {"no camera", [](World& w) { w.cameras.SelectCamera(nullptr); }, false},
      {"the last frame is of another size",
       [](World& w) { w.cameras.DeliverSolid(1280, 720, 0, 0, 0); }, false},
      {"no recent frame",
       [](World& w) {
         // The clock and the stamp move together, so the sample stays 0.5 s old and only the
         // camera frame becomes stale.
         w.clock.Advance(1s);
         w.sample.Timestamp += 1s;
       },
       false},
      {"only the Clipping issue",
       [](World& w) {
         // Clipping alone is enough for a refusal, since From accepts no issue at all.
         for (auto& region : w.sample.Regions) region.Statistics->BrightClippedFraction = 0.2;
       },
       false},
      {"low confidence", [](World& w) { w.sample.Confidence = 0.3; }, false},
      {"landmarks too small for a face",
       [](World& w) {
         // The shared list is const, so a copy is shrunk to 5 percent around the picture's centre
         // and put in its place.
         auto shrunk = *w.sample.Landmarks;
         for (auto& p : shrunk) {
           p.X = 320 + (p.X - 320) * 0.05f;
           p.Y = 240 + (p.Y - 240) * 0.05f;
         }
         w.sample.Landmarks = std::make_shared<const LandmarkList>(std::move(shrunk));
       },
       false},
      {"no landmarks", [](World& w) { w.sample.Landmarks.reset(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new World for every case keeps one change from reaching the next.
    World w;
    c.change(w);
    const auto face = TrackedFace::From(&w.sample, w.cameras, w.clock);
    EXPECT_EQ(face.has_value(), c.drawn);
  }
  World w;
  EXPECT_EQ(TrackedFace::From(nullptr, w.cameras, w.clock), std::nullopt);
}

TEST(TrackedFaceFromTest, PointsAreRelativeToTheFrameAndTheTimeIsWallMilliseconds) {
  World w;
  // Put the first point of the forehead's first outline at the picture's centre.
  const std::uint16_t index = TrackedFace::Contours(0).front().front();
  // Shift the whole face so that it stays plausible, then set that point exactly.
  auto moved = *w.sample.Landmarks;
  // Both shifts are taken before the loop, which moves this very point along with the others.
  const float dx = 320 - moved[index].X;
  const float dy = 240 - moved[index].Y;
  for (auto& p : moved) {
    p.X += dx;
    p.Y += dy;
  }
  // Adding a float shift may round, and the check below is for exactly 0.5, so the point is set
  // outright: 320 / 640 and 240 / 480.
  moved[index].X = 320;
  moved[index].Y = 240;
  w.sample.Landmarks = std::make_shared<const LandmarkList>(moved);
  // A sample taken 0.5 s before now, 0.4 ms into a millisecond of wall time.
  w.sample.Timestamp += 400us;

  const auto face = TrackedFace::From(&w.sample, w.cameras, w.clock);
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->Width, 640);
  EXPECT_EQ(face->Height, 480);
  EXPECT_EQ(face->Regions[0].front().front(), (Point2f{0.5f, 0.5f}));

  // The sample is now 499.6 ms old, so it was taken at wall time minus 500 ms plus 0.4 ms;
  // flooring must drop that fraction.
  const auto taken = w.clock.WallNow() - 500ms + 400us;
  const auto whole_ms = std::chrono::floor<std::chrono::milliseconds>(taken.time_since_epoch());
  EXPECT_DOUBLE_EQ(face->Timestamp, static_cast<double>(whole_ms.count()) / 1000.0);

  for (std::size_t r = 0; r < kRegionCount; ++r) {
    SCOPED_TRACE(r);
    const auto& outlines = TrackedFace::Contours(r);
    // ASSERT stops the test on a count mismatch, before the loops below index past the shorter
    // list.
    ASSERT_EQ(face->Regions[r].size(), outlines.size());
    for (std::size_t o = 0; o < outlines.size(); ++o) {
      ASSERT_EQ(face->Regions[r][o].size(), outlines[o].size());
      for (std::size_t p = 0; p < outlines[o].size(); ++p) {
        const Point3f& at = moved[outlines[o][p]];
        // Exact comparison works because the same float division is done here as in From.
        EXPECT_EQ(face->Regions[r][o][p], (Point2f{at.X / 640.0f, at.Y / 480.0f}));
      }
    }
  }
}

}  // namespace
}  // namespace lumora::looks
