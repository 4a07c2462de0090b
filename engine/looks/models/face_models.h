// The two face models over inference sessions: the YuNet detector, whose one network all finders
// share under a lock, and the landmark model, one network per sampler.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "engine/looks/camera/face_finder.h"
#include "engine/looks/camera/landmark_model.h"
#include "engine/looks/models/inference_session.h"

namespace lumora::looks {

using SessionFactory = std::function<std::unique_ptr<IInferenceSession>()>;

// Opens an embedded model by name (ModelNotEmbeddedError for an unknown one).
SessionFactory EmbeddedSession(std::string name);

// The detector network every finder shares: opened on first need, run under one lock. Its owner
// (the lighting host) keeps it for the process and hands it to each detector model.
class DetectorSessionHolder {
 public:
  explicit DetectorSessionHolder(SessionFactory open);
  // Opens the network if none is open yet.
  void Open();
  std::vector<std::vector<float>> Run(std::span<const NamedTensor> inputs,
                                      std::span<const std::string> output_names);

 private:
  std::mutex mu_;
  SessionFactory open_;
  std::unique_ptr<IInferenceSession> session_;
};

class OnnxYuNetModel final : public IYuNetModel {
 public:
  // Opens the shared network now, so a missing model fails at construction.
  explicit OnnxYuNetModel(std::shared_ptr<DetectorSessionHolder> holder);
  std::vector<std::vector<float>> Run(std::span<const float> input) override;

 private:
  std::shared_ptr<DetectorSessionHolder> holder_;
};

class OnnxLandmarkModel final : public ILandmarkModel {
 public:
  explicit OnnxLandmarkModel(std::unique_ptr<IInferenceSession> session);
  float Run(const CameraBitmap& bitmap, std::int32_t crop_x, std::int32_t crop_y,
            std::int32_t crop_size, std::span<float> landmarks) override;

 private:
  std::unique_ptr<IInferenceSession> session_;
  LandmarkInput input_;
  NamedTensor tensor_;
  std::vector<float> raw_;  // the session's landmarks, checked before they reach the caller
  float confidence_ = 0;
};

}  // namespace lumora::looks
