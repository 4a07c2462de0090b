// The real networks on faces drawn from the mesh, through the detector and the camera sampler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/looks/camera/camera_face_sampler.h"
#include "engine/looks/models/embedded_models.h"
#include "engine/looks/models/face_models.h"
#include "testing/camera/face_render.h"
#include "testing/camera/fake_camera_control_device.h"
#include "testing/camera/fake_camera_service.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

// A frame size in pixels and a head turn in degrees, which the tests compare with the sampler's
// own angles.
struct Pose {
  std::int32_t Width;
  std::int32_t Height;
  float Yaw;
  float Pitch;
};

// GoogleTest finds this by its name and prints the pose in failure messages, where it would
// otherwise show raw bytes.
void PrintTo(const Pose& p, std::ostream* os) {
  *os << p.Width << "x" << p.Height << " yaw " << p.Yaw << " pitch " << p.Pitch;
}

// The static holder lets all tests in the process share one detector network, which is opened by
// the first model built on it.
std::shared_ptr<DetectorSessionHolder> Detector() {
  static const auto holder =
      std::make_shared<DetectorSessionHolder>(EmbeddedSession("face_detection_yunet.onnx"));
  return holder;
}

// The detector's best anchor score, read from its raw outputs.
float BestScore(const std::vector<std::vector<float>>& outputs) {
  float best = 0;
  // Outputs 0 to 2 are the class scores and 3 to 5 the object scores at the same three scales, so
  // i pairs with i + 3. The score is the root of their product: 0.9 and 0.4 give 0.6. Clamping
  // keeps a slightly negative value from reaching the root.
  for (int i = 0; i < 3; ++i) {
    const auto& cls = outputs[i];
    const auto& obj = outputs[i + 3];
    for (std::size_t j = 0; j < std::min(cls.size(), obj.size()); ++j) {
      best = std::max(best,
                      std::sqrt(std::clamp(cls[j], 0.0f, 1.0f) * std::clamp(obj[j], 0.0f, 1.0f)));
    }
  }
  return best;
}

// The width of the landmark cloud in pixels, used to express errors relative to the size of the
// face. The list must not be empty.
double Extent(const LandmarkList& points) {
  const auto [low, high] = std::minmax_element(
      points.begin(), points.end(), [](const Point3f& a, const Point3f& b) { return a.X < b.X; });
  return high->X - low->X;
}

class RenderedFaceTest : public ::testing::TestWithParam<Pose> {};

// Takes the finder's steps one by one instead of calling it whole, so the raw scores can be read
// before the boxes are decoded.
TEST_P(RenderedFaceTest, TheDetectorFindsOneFaceWithAHighScore) {
  const Pose pose = GetParam();
  testing::FaceRenderSpec spec;
  spec.Width = pose.Width;
  spec.Height = pose.Height;
  const MeshCamera camera = testing::FaceCameraFor(pose.Width, pose.Height, pose.Yaw, pose.Pitch);
  spec.Faces = {camera};
  const auto pixels = std::make_shared<const std::vector<std::uint8_t>>(testing::RenderFaces(spec));
  const CameraBitmap bitmap(pixels, pose.Width, pose.Height, {});

  // This model and the finder's own one use the same network through the holder; the finder here
  // only prepares the input and decodes.
  OnnxYuNetModel model(Detector());
  YuNetFaceFinder finder(std::make_shared<OnnxYuNetModel>(Detector()));
  // The input must be filled before it is read, and the returned scale is handed to Decode so that
  // the boxes come out in frame pixels, like the nose below.
  const double scale = finder.FillInput(bitmap);
  const auto outputs = model.Run(finder.Input());
  EXPECT_GE(BestScore(outputs), 0.85f);
  RecordProperty("score", std::to_string(BestScore(outputs)));
  const auto boxes = YuNetFaceFinder::Decode(outputs, scale);
  ASSERT_EQ(boxes.size(), 1u);
  // The box holds the nose tip.
  const Point3f nose = testing::RenderedLandmarks(camera)[1];
  EXPECT_GT(nose.X, boxes[0].X);
  EXPECT_LT(nose.X, boxes[0].X + boxes[0].Width);
  EXPECT_GT(nose.Y, boxes[0].Y);
  EXPECT_LT(nose.Y, boxes[0].Y + boxes[0].Height);
}

// Sends a rendered face through the whole sampler and compares the result with the mesh points it
// was drawn from.
TEST_P(RenderedFaceTest, TheSamplerTracksTheLandmarksAndThePose) {
  const Pose pose = GetParam();
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto front = std::make_shared<testing::FakeCamera>("cam-front", "Front");
  testing::FakeCameraService cameras(clock, {front});
  // The sampler is real, with both real networks; only the camera, its controls, the clock and the
  // executor are test doubles.
  auto sampler = std::make_shared<CameraFaceSampler>(
      cameras, std::make_shared<testing::FakeCameraControls>(nullptr),
      std::make_shared<OnnxLandmarkModel>(EmbeddedSession("facelandmark.onnx")()),
      std::make_shared<YuNetFaceFinder>(std::make_shared<OnnxYuNetModel>(Detector())),
      CameraSamplerServices{clock, executor.Get(), {}});

  testing::FaceRenderSpec spec;
  spec.Width = pose.Width;
  spec.Height = pose.Height;
  const MeshCamera camera = testing::FaceCameraFor(pose.Width, pose.Height, pose.Yaw, pose.Pitch);
  spec.Faces = {camera};
  const auto pixels = testing::RenderFaces(spec);
  std::optional<FaceSample> sample;
  for (int frame = 0; frame < 3; ++frame) {  // the crop settles on the face
    // The request has to be started and waiting before the frame is delivered, and the executor
    // then runs again to process it.
    auto outcome = executor.Start(sampler->SampleAsync({}));
    executor.RunUntilIdle();
    ASSERT_TRUE(cameras.DeliverBgra(pose.Width, pose.Height, pixels));
    executor.RunUntilIdle();
    ASSERT_TRUE(outcome.Done());
    sample = outcome.Value();
    // Moves time on by about one frame at 30 frames a second.
    clock.Advance(std::chrono::milliseconds(33));
  }
  ASSERT_TRUE(sample);
  const LandmarkList truth = testing::RenderedLandmarks(camera);
  // The loop below indexes both lists together, so their sizes must match first.
  ASSERT_EQ(sample->Landmarks->size(), truth.size());
  double error = 0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    error +=
        std::hypot((*sample->Landmarks)[i].X - truth[i].X, (*sample->Landmarks)[i].Y - truth[i].Y);
  }
  error /= static_cast<double>(truth.size());
  // The mean distance in the image plane, as a share of the face's width. For a face 200 pixels
  // wide, 3 percent is 6 pixels.
  EXPECT_LT(error / Extent(truth), 0.03);
  EXPECT_NEAR(sample->YawDegrees, pose.Yaw, 5);
  EXPECT_NEAR(sample->PitchDegrees, pose.Pitch, 8);
  // Clipping is masked out and so may be present; any other issue fails the test.
  EXPECT_EQ(FaceSampleUsability::Assess(*sample) & ~FaceSampleIssue::Clipping,
            FaceSampleIssue::None);
  RecordProperty("landmark_error_percent", std::to_string(100 * error / Extent(truth)));
  RecordProperty("yaw", std::to_string(sample->YawDegrees));
  RecordProperty("pitch", std::to_string(sample->PitchDegrees));
  // Disposal needs the executor, so it runs before the locals go out of scope.
  executor.Run(sampler->DisposeAsync());
}

// Each frame size gets a frontal, a turned and a tilted face. The signs are opposite between the
// two sizes, so both directions of yaw and pitch are covered.
INSTANTIATE_TEST_SUITE_P(Poses, RenderedFaceTest,
                         ::testing::Values(Pose{1280, 720, 0, 0}, Pose{640, 480, 0, 0},
                                           Pose{1280, 720, 20, 0}, Pose{640, 480, -20, 0},
                                           Pose{1280, 720, 0, 12}, Pose{640, 480, 0, -12}));

// Counts the detector's runs.
class CountingDetector final : public IYuNetModel {
 public:
  explicit CountingDetector(std::shared_ptr<IYuNetModel> inner) : inner_(std::move(inner)) {}
  std::vector<std::vector<float>> Run(std::span<const float> input) override {
    ++runs;
    return inner_->Run(input);
  }
  int runs = 0;

 private:
  std::shared_ptr<IYuNetModel> inner_;
};

// Once a face is found, the crop has to follow it from frame to frame without the detector being
// asked again.
TEST(RenderedFramesTest, AMovingFaceIsFollowedByTheCropAlone) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto front = std::make_shared<testing::FakeCamera>("cam-front", "Front");
  testing::FakeCameraService cameras(clock, {front});
  auto detector = std::make_shared<CountingDetector>(std::make_shared<OnnxYuNetModel>(Detector()));
  auto sampler = std::make_shared<CameraFaceSampler>(
      cameras, std::make_shared<testing::FakeCameraControls>(nullptr),
      std::make_shared<OnnxLandmarkModel>(EmbeddedSession("facelandmark.onnx")()),
      std::make_shared<YuNetFaceFinder>(detector),
      CameraSamplerServices{clock, executor.Get(), {}});
  // A recorded sequence: the head drifts right and turns a little, frame by frame.
  std::vector<std::vector<std::uint8_t>> sequence;
  std::vector<MeshCamera> poses;
  testing::FaceRenderSpec spec;
  // Over the 12 frames the yaw goes from 0 to 5.5 degrees and the centre moves 22 pixels to the
  // right.
  for (int i = 0; i < 12; ++i) {
    MeshCamera camera = testing::FaceCameraFor(spec.Width, spec.Height, i * 0.5f, 0);
    camera.CentreX += 2.0f * i;
    spec.Faces = {camera};
    sequence.push_back(testing::RenderFaces(spec));
    poses.push_back(camera);
  }
  int faces = 0;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    auto outcome = executor.Start(sampler->SampleAsync({}));
    executor.RunUntilIdle();
    ASSERT_TRUE(cameras.DeliverBgra(spec.Width, spec.Height, sequence[i]));
    executor.RunUntilIdle();
    ASSERT_TRUE(outcome.Done());
    const auto& sample = outcome.Value();
    clock.Advance(std::chrono::milliseconds(33));
    // A lost face does not stop the loop; it shows in the count below, which must reach 12.
    if (!sample) continue;
    ++faces;
    const Point3f truth = testing::RenderedLandmarks(poses[i])[1];
    // Landmark 1 is the nose tip. The 6-pixel tolerance is small beside the 22 pixels that the
    // face centre travels.
    EXPECT_NEAR((*sample->Landmarks)[1].X, truth.X, 6) << i;
  }
  EXPECT_EQ(faces, 12);
  // The single run is the one that found the face at the start. A second would mean that tracking
  // was lost on the way.
  EXPECT_EQ(detector->runs, 1);
  executor.Run(sampler->DisposeAsync());
}

// Lights the same face from one side and then from the other, and compares the cheeks through the
// sampler's region means.
TEST(RenderedFramesTest, ASideLightBrightensTheCheekOnItsSide) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto front = std::make_shared<testing::FakeCamera>("cam-front", "Front");
  testing::FakeCameraService cameras(clock, {front});
  auto sampler = std::make_shared<CameraFaceSampler>(
      cameras, std::make_shared<testing::FakeCameraControls>(nullptr),
      std::make_shared<OnnxLandmarkModel>(EmbeddedSession("facelandmark.onnx")()),
      std::make_shared<YuNetFaceFinder>(std::make_shared<OnnxYuNetModel>(Detector())),
      CameraSamplerServices{clock, executor.Get(), {}});
  std::vector<double> ratios;  // left cheek over right cheek
  // Only the sign of the light's sideways direction changes. Both rounds use one sampler, so the
  // second begins with the face already known.
  for (const float side : {1.0f, -1.0f}) {
    testing::FaceRenderSpec spec;
    spec.Faces = {testing::FaceCameraFor(spec.Width, spec.Height)};
    spec.Light = {side, 0.2f, 0.6f};
    spec.Ambient = 0.25f;
    const auto pixels = testing::RenderFaces(spec);
    std::optional<FaceSample> sample;
    // Two frames per light, of which the later sample is kept.
    for (int frame = 0; frame < 2; ++frame) {
      auto outcome = executor.Start(sampler->SampleAsync({}));
      executor.RunUntilIdle();
      ASSERT_TRUE(cameras.DeliverBgra(spec.Width, spec.Height, pixels));
      executor.RunUntilIdle();
      ASSERT_TRUE(outcome.Done());
      sample = outcome.Value();
      clock.Advance(std::chrono::milliseconds(33));
    }
    ASSERT_TRUE(sample);
    const auto y = [&](FaceRegion r) {
      const auto& m = sample->Regions[static_cast<std::size_t>(r)].Mean;
      // The weights add up to 1, so a grey region gives its own level.
      return 0.2126 * m.R + 0.7152 * m.G + 0.0722 * m.B;
    };
    ratios.push_back(y(FaceRegion::LeftCheek) / y(FaceRegion::RightCheek));
  }
  // One light makes one cheek clearly brighter, the other light the other one.
  EXPECT_GT(std::max(ratios[0], 1 / ratios[0]), 1.3);
  // The product is negative only if one ratio is above 1 and the other below. Ratios of 1.5 and
  // 0.7, for example, give 0.5 × -0.3 = -0.15. This does not fix which light belongs to which
  // cheek.
  EXPECT_LT((ratios[0] - 1) * (ratios[1] - 1), 0);
  executor.Run(sampler->DisposeAsync());
}

// Neither an empty frame nor one with two faces may produce a sample: in the first there is
// nothing to measure, in the second no single face to choose.
TEST(RenderedFramesTest, ABlankFrameAndTwoFacesGiveNoSample) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto front = std::make_shared<testing::FakeCamera>("cam-front", "Front");
  testing::FakeCameraService cameras(clock, {front});
  auto sampler = std::make_shared<CameraFaceSampler>(
      cameras, std::make_shared<testing::FakeCameraControls>(nullptr),
      std::make_shared<OnnxLandmarkModel>(EmbeddedSession("facelandmark.onnx")()),
      std::make_shared<YuNetFaceFinder>(std::make_shared<OnnxYuNetModel>(Detector())),
      CameraSamplerServices{clock, executor.Get(), {}});
  testing::FaceRenderSpec blank;
  testing::FaceRenderSpec two;
  MeshCamera left = testing::FaceCameraFor(640, 480);
  MeshCamera right = left;
  // Moving the two copies apart by 160 pixels each puts their centres 320 pixels from each other.
  left.CentreX -= 160;
  right.CentreX += 160;
  two.Faces = {left, right};
  // The blank frame goes first, so the sampler has no face to track when the frame with two
  // arrives and cannot simply stay with one of them.
  for (const auto& spec : {blank, two}) {
    SCOPED_TRACE(spec.Faces.size());
    const auto pixels = testing::RenderFaces(spec);
    auto outcome = executor.Start(sampler->SampleAsync({}));
    executor.RunUntilIdle();
    ASSERT_TRUE(cameras.DeliverBgra(spec.Width, spec.Height, pixels));
    executor.RunUntilIdle();
    ASSERT_TRUE(outcome.Done());
    // The request completes normally and its value is empty, so a caller sees a missing face as a
    // result and not as an error.
    EXPECT_FALSE(outcome.Value());
  }
  executor.Run(sampler->DisposeAsync());
}

}  // namespace
}  // namespace lumora::looks
