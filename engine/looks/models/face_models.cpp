/*
 * Connects the detector and landmark models to inference sessions by fixing tensor names, shapes
 * and output order. Detector models go through a shared holder that opens the network once and
 * locks each run, while a landmark model owns its session and reuses its buffers from frame to
 * frame.
 */
#include "engine/looks/models/face_models.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/looks/models/embedded_models.h"

namespace lumora::looks {
namespace {

const std::string kInput = "input";
// Results come back in this order and are read by position, so the names must not be rearranged.
const std::string kDetectorOutputs[] = {"cls_8",  "cls_16", "cls_32",  "obj_8",  "obj_16",
                                        "obj_32", "bbox_8", "bbox_16", "bbox_32"};
const std::string kLandmarkOutputs[] = {"landmarks", "confidence"};

}  // namespace

SessionFactory EmbeddedSession(std::string name) {
  // The lookup waits until the factory is called, so an unknown name throws then and not here.
  return [name = std::move(name)] { return OpenOnnxSession(EmbeddedModel(name)); };
}

DetectorSessionHolder::DetectorSessionHolder(SessionFactory open) : open_(std::move(open)) {}

void DetectorSessionHolder::Open() {
  std::lock_guard lock(mu_);
  if (!session_) session_ = open_();
}

std::vector<std::vector<float>> DetectorSessionHolder::Run(
    std::span<const NamedTensor> inputs, std::span<const std::string> output_names) {
  std::lock_guard lock(mu_);
  // If opening throws, session_ stays null and the next call tries again. The lock is held through
  // the forward as well, because a session does not take concurrent calls.
  if (!session_) session_ = open_();
  return session_->Run(inputs, output_names);
}

OnnxYuNetModel::OnnxYuNetModel(std::shared_ptr<DetectorSessionHolder> holder)
    : holder_(std::move(holder)) {
  if (!holder_) throw std::invalid_argument("A detector model needs its session holder");
  holder_->Open();
}

std::vector<std::vector<float>> OnnxYuNetModel::Run(std::span<const float> input) {
  const NamedTensor tensor{
      kInput, {1, 3, YuNetFaceFinder::kInputSize, YuNetFaceFinder::kInputSize}, input};
  return holder_->Run({&tensor, 1}, kDetectorOutputs);
}

OnnxLandmarkModel::OnnxLandmarkModel(std::unique_ptr<IInferenceSession> session)
    : session_(std::move(session)),
      tensor_{kInput, {1, LandmarkInput::kSize, LandmarkInput::kSize, 3}, {}},
      raw_(kOutputFloats) {
  if (!session_) throw std::invalid_argument("A landmark model needs a session");
}

float OnnxLandmarkModel::Run(const CameraBitmap& bitmap, std::int32_t crop_x, std::int32_t crop_y,
                             std::int32_t crop_size, std::span<float> landmarks) {
  if (landmarks.size() < kOutputFloats) {
    throw std::invalid_argument("The landmark buffer holds fewer than 1404 floats");
  }
  // Four bytes per pixel, with rows following each other without padding.
  input_.Fill(*bitmap.Bitmap(), bitmap.PixelWidth() * 4, crop_x, crop_y, crop_size);
  tensor_.Data = input_.Buffer();
  const std::span<float> outputs[] = {raw_, {&confidence_, 1}};
  std::size_t lengths[] = {0, 0};
  session_->RunInto({&tensor_, 1}, kLandmarkOutputs, outputs, lengths);
  // Lengths are those of the whole outputs, so a short one shows here, before anything is written
  // to the caller's span.
  if (lengths[0] < kOutputFloats || lengths[1] == 0) {
    throw std::runtime_error("The landmark model gave too few outputs");
  }
  std::copy_n(raw_.begin(), kOutputFloats, landmarks.begin());
  return confidence_;
}

}  // namespace lumora::looks
