/*
 * Checks the embedded model lookup, the shared detector session, the landmark model and the
 * session interface. Most tests use a fake session whose script supplies the outputs and records
 * each call, so names, shapes and input floats can be examined afterwards. The last two tests run
 * the real embedded networks, to compare the two ways of running a session and to see what blank
 * frames give.
 */
#include "engine/looks/models/face_models.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/looks/models/embedded_models.h"
#include "testing/camera/fake_inference_session.h"
#include "testing/test_executor.h"

namespace lumora::looks {
namespace {

using testing::FakeInferenceSession;
using Bytes = std::vector<std::uint8_t>;

// Builds tightly packed pixels of four bytes in blue, green, red, alpha order, with alpha opaque.
std::shared_ptr<const Bytes> Solid(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  auto bytes = std::make_shared<Bytes>();
  for (int i = 0; i < w * h; ++i) bytes->insert(bytes->end(), {b, g, r, 255});
  return bytes;
}

TEST(EmbeddedModelsTest, CarriesBothModelsAndRefusesOtherNames) {
  // The exact size pins the detector file, so replacing the model means changing this number too.
  EXPECT_EQ(EmbeddedModel("face_detection_yunet.onnx").size(), 232'589u);
  EXPECT_GT(EmbeddedModel("facelandmark.onnx").size(), 2'000'000u);
  try {
    EmbeddedModel("face_detection_yunet_320.onnx");
    ADD_FAILURE() << "found";
  } catch (const ModelNotEmbeddedError& e) {
    EXPECT_STREQ(e.what(), "The model is not embedded in this build.");
    EXPECT_EQ(e.Name(), "face_detection_yunet_320.onnx");
  }
  // The trailing call matters: building the factory succeeds for any name, and only calling it
  // looks the model up.
  EXPECT_THROW(EmbeddedSession("missing.onnx")(), ModelNotEmbeddedError);
}

TEST(DetectorSessionHolderTest, DetectorsShareOneNetworkOpenedOnce) {
  auto script = std::make_shared<FakeInferenceSession::Script>();
  // Nine empty arrays, one for each output the detector asks for.
  script->outputs.assign(9, {});
  int opened = 0;
  auto holder = std::make_shared<DetectorSessionHolder>([&] {
    ++opened;
    return std::make_unique<FakeInferenceSession>(script);
  });
  OnnxYuNetModel first(holder);
  OnnxYuNetModel second(holder);
  // Both constructors ask the holder to open, but the second finds the session already there.
  EXPECT_EQ(opened, 1);
  const std::vector<float> input(3 * YuNetFaceFinder::kPlane, 1.0f);
  first.Run(input);
  second.Run(input);
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(script->calls.size(), 2u);
  const auto& call = script->calls[0];
  EXPECT_EQ(call.InputNames, std::vector<std::string>{"input"});
  EXPECT_EQ(call.Shapes[0], (std::vector<int>{1, 3, 640, 640}));
  EXPECT_EQ(call.OutputNames,
            (std::vector<std::string>{"cls_8", "cls_16", "cls_32", "obj_8", "obj_16", "obj_32",
                                      "bbox_8", "bbox_16", "bbox_32"}));
}

TEST(DetectorSessionHolderTest, AMissingModelFailsTheDetectorAtConstruction) {
  auto holder = std::make_shared<DetectorSessionHolder>(EmbeddedSession("absent.onnx"));
  // The holder above is built without trouble, since it only stores the factory. The exception
  // comes from the model's constructor, which opens the network.
  EXPECT_THROW(OnnxYuNetModel model(holder), ModelNotEmbeddedError);
}

TEST(OnnxLandmarkModelTest, FeedsTheCropAsRgbAndCopiesTheLandmarks) {
  struct Case {
    const char* name;
    // How many floats the session gives, against span_floats, how many the caller has room for.
    // Both must reach 1404; a surplus from the session is cut off.
    std::size_t landmark_floats;
    std::size_t span_floats;
    bool ok;
  };
  const Case cases[] = {
      {"full output", 1404, 1404, true},
      {"longer output is cut", 1500, 1404, true},
      {"1403 floats is an error, not a partial copy", 1403, 1404, false},
      {"short caller span", 1404, 1403, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<FakeInferenceSession::Script>();
    std::vector<float> marks(c.landmark_floats);
    // Each landmark float equals its own index, so finding 1403 at the end of the output proves
    // that the copy is complete and not shifted.
    for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = static_cast<float>(i);
    script->outputs = {marks, {16.5f, 0}};
    OnnxLandmarkModel model(std::make_unique<FakeInferenceSession>(script));
    // Three different channel values make the channel order visible: 255, 102 and 51 become 1.0,
    // 0.4 and 0.2 after division by 255. The 4-pixel crop at (2, 2) lies inside the frame, so it
    // sees this colour alone.
    const CameraBitmap frame(Solid(8, 8, 51, 102, 255), 8, 8, {});
    std::vector<float> out(c.span_floats, -1.0f);
    if (!c.ok) {
      EXPECT_ANY_THROW(model.Run(frame, 2, 2, 4, out));
      // The -1 put there beforehand must survive, which shows that a failed run writes nothing to
      // the caller's buffer.
      EXPECT_EQ(out[0], -1.0f);
      continue;
    }
    EXPECT_FLOAT_EQ(model.Run(frame, 2, 2, 4, out), 16.5f);
    EXPECT_EQ(out[1403], 1403.0f);
    ASSERT_EQ(script->calls.size(), 1u);
    const auto& call = script->calls[0];
    EXPECT_EQ(call.Shapes[0], (std::vector<int>{1, 192, 192, 3}));
    EXPECT_EQ(call.OutputNames, (std::vector<std::string>{"landmarks", "confidence"}));
    ASSERT_EQ(call.Inputs[0].size(), 192u * 192u * 3u);
    EXPECT_NEAR(call.Inputs[0][0], 1.0f, 1e-5f);  // red first
    EXPECT_NEAR(call.Inputs[0][1], 0.4f, 1e-5f);
    EXPECT_NEAR(call.Inputs[0][2], 0.2f, 1e-5f);
  }
}

// The model adds no handling of its own, so the session's exception arrives as it was thrown.
TEST(OnnxLandmarkModelTest, SessionFailuresPassToTheCaller) {
  auto script = std::make_shared<FakeInferenceSession::Script>();
  script->failure = "forward failed";
  OnnxLandmarkModel model(std::make_unique<FakeInferenceSession>(script));
  const CameraBitmap frame(Solid(4, 4, 0, 0, 0), 4, 4, {});
  std::vector<float> out(1404);
  EXPECT_THROW(model.Run(frame, 0, 0, 4, out), std::runtime_error);
}

TEST(InferenceSessionTest, RunIntoCutsToTheBuffersAndReportsWholeLengths) {
  auto script = std::make_shared<FakeInferenceSession::Script>();
  script->outputs = {{1, 2, 3}, {4}};
  FakeInferenceSession session(script);
  const std::string names[] = {"a", "b", "c"};
  std::vector<float> a(2, -1), b(3, -1), c(1, -1);
  const std::span<float> buffers[] = {a, b, c};
  // Starting at 9 shows that each length is written, including the 0 for the output that is
  // missing.
  std::size_t lengths[] = {9, 9, 9};
  session.RunInto({}, names, buffers, lengths);
  EXPECT_EQ(a, (std::vector<float>{1, 2}));
  // Three floats into room for two: the copy stops at the buffer while the length still says 3. In
  // the opposite case, one float into room for three, the rest of the buffer keeps its -1.
  EXPECT_EQ(b, (std::vector<float>{4, -1, -1}));
  EXPECT_EQ(c, (std::vector<float>{-1}));  // an output the session did not give
  EXPECT_EQ((std::vector<std::size_t>(lengths, lengths + 3)), (std::vector<std::size_t>{3, 1, 0}));
  // Two buffers for three names is refused before the network runs.
  EXPECT_THROW(session.RunInto({}, names, std::span(buffers, 2), lengths), std::invalid_argument);
}

// The OpenCV session's own RunInto against its Run, on the real landmark network, twice with the
// same buffers and then with another input buffer.
TEST(RealFaceModelsTest, RunIntoGivesWhatRunGives) {
  const auto session = EmbeddedSession("facelandmark.onnx")();
  const std::string names[] = {"landmarks", "confidence"};
  std::vector<float> first(192 * 192 * 3), second(192 * 192 * 3);
  // Two repeating ramps from 0 to 1 with different periods, so the two inputs differ and a result
  // left over from the earlier input would be noticed.
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i] = static_cast<float>(i % 251) / 250.0f;
    second[i] = static_cast<float>(i % 127) / 126.0f;
  }
  std::vector<float> landmarks(1404), confidence(1), cut(10);
  for (const std::vector<float>* input : {&first, &first, &second}) {
    const NamedTensor tensor{"input", {1, 192, 192, 3}, *input};
    const auto expected = session->Run({&tensor, 1}, names);
    ASSERT_EQ(expected.size(), 2u);
    const std::span<float> buffers[] = {landmarks, confidence};
    std::size_t lengths[] = {0, 0};
    session->RunInto({&tensor, 1}, names, buffers, lengths);
    EXPECT_EQ(lengths[0], expected[0].size());
    EXPECT_EQ(lengths[1], 1u);
    // The network may give more than 1404 floats, so only the part that fits is compared.
    EXPECT_EQ(landmarks, std::vector<float>(expected[0].begin(), expected[0].begin() + 1404));
    EXPECT_EQ(confidence[0], expected[1][0]);
    // Cutting to 10 floats must change neither the reported length nor the values that are kept.
    const std::span<float> short_buffers[] = {cut, confidence};
    session->RunInto({&tensor, 1}, names, short_buffers, lengths);
    EXPECT_EQ(lengths[0], expected[0].size());
    EXPECT_EQ(cut, std::vector<float>(expected[0].begin(), expected[0].begin() + 10));
  }
}

// The real networks on OpenCV DNN: what they give for frames with nothing in them.
TEST(RealFaceModelsTest, BlankFramesHaveNoFaceAndALowLandmarkConfidence) {
  auto holder =
      std::make_shared<DetectorSessionHolder>(EmbeddedSession("face_detection_yunet.onnx"));
  YuNetFaceFinder finder(std::make_shared<OnnxYuNetModel>(holder));
  testing::TestExecutor executor;
  struct Case {
    int w, h;
  };
  // One frame is wider than the detector's 640-pixel input and one is exactly as wide.
  for (const Case c : {Case{1280, 720}, Case{640, 480}}) {
    SCOPED_TRACE(c.w);
    const CameraBitmap blank(Solid(c.w, c.h, 128, 128, 128), c.w, c.h, {});
    const auto boxes = executor.Run(finder.FindAsync(blank));
    ASSERT_TRUE(boxes);
    EXPECT_TRUE(boxes->empty());
  }
  OnnxLandmarkModel landmarks(EmbeddedSession("facelandmark.onnx")());
  const CameraBitmap blank(Solid(256, 256, 128, 128, 128), 256, 256, {});
  std::vector<float> out(1404);
  // The landmark confidence is a raw score and not a probability: it can fall below zero, as here,
  // or lie far above one.
  EXPECT_LT(landmarks.Run(blank, 0, 0, 256, out), 0.0f);
}

}  // namespace
}  // namespace lumora::looks
