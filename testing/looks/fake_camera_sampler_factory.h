// The Looks page's camera face-sampler factory as a test drives it: it makes samplers for the
// camera service's active camera (none without one), or fails to (no sampler) on request, and
// counts both. Its samplers answer a chosen face sample stamped on the clock, report chosen
// control states, and can hold their background release until the test lets it finish.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/looks/camera/camera_face_sampler.h"
#include "engine/looks/camera/camera_service.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"

namespace lumora::testing {

class FakeCameraSampler final : public looks::IFaceSampler,
                                public looks::ICameraMetadataSampler,
                                public looks::IAsyncDisposableSampler {
 public:
  static constexpr core::Duration kFrameTime = std::chrono::milliseconds(33);

  FakeCameraSampler(core::IClock& clock, std::string camera_id,
                    std::optional<looks::FaceSample> sample, bool hold_release);

  // After one frame time, the chosen sample stamped with the clock's time; none when none is
  // chosen. Fails with SamplerDisposedError once a release began.
  core::Task<std::optional<looks::FaceSample>> SampleAsync(
      core::CancellationToken cancellation) override;
  std::shared_ptr<const looks::FaceSample> LatestSample() const override;
  std::optional<looks::CameraSampleMetadata> LatestMetadata() const override;
  looks::CameraControlStatusSet ControlStatus() const override;
  // Waits for FinishRelease when made to hold its release.
  core::Task<void> DisposeAsync() override;

  void SetSample(std::optional<looks::FaceSample> sample);
  void SetControlStatus(looks::CameraControlStatusSet status);
  void FinishRelease() const;

  const std::string& CameraId() const { return camera_id_; }
  int Samples() const { return samples_.load(); }
  int Releases() const { return releases_.load(); }
  bool Released() const { return released_.IsCompleted(); }

 private:
  core::IClock& clock_;
  std::string camera_id_;
  bool hold_release_;
  mutable std::mutex mu_;
  std::optional<looks::FaceSample> sample_;
  std::shared_ptr<const looks::FaceSample> latest_;
  looks::CameraControlStatusSet status_ = looks::CameraControlStatusSet::None();
  std::atomic<int> samples_{0};
  std::atomic<int> releases_{0};
  std::atomic<bool> releasing_{false};
  core::Completion<void> gate_;
  core::Completion<void> released_;
};

class FakeCameraSamplerFactory {
 public:
  // Without a camera service every call makes a sampler for "camera-1".
  FakeCameraSamplerFactory(core::IClock& clock, const looks::ICameraService* cameras);

  // What the page's CreateCameraSampler runs.
  std::shared_ptr<looks::IFaceSampler> Create();
  looks::IntelligentLightingViewModel::SamplerFactory Factory();

  // Calls for these cameras make no sampler; empty ends it.
  void FailFor(std::set<std::string> camera_ids);
  void FailAll(bool fail);
  // Samplers made from now on hold their release until FinishRelease.
  void HoldReleases(bool hold);
  // The sample new samplers answer.
  void SetSample(std::optional<looks::FaceSample> sample);

  int Calls() const;
  int Failures() const;
  int Made() const;
  std::shared_ptr<FakeCameraSampler> Last() const;
  std::vector<std::shared_ptr<FakeCameraSampler>> All() const;

 private:
  core::IClock& clock_;
  const looks::ICameraService* cameras_;
  mutable std::mutex mu_;
  std::set<std::string> failing_;
  bool fail_all_ = false;
  bool hold_releases_ = false;
  std::optional<looks::FaceSample> sample_;
  int calls_ = 0;
  int failures_ = 0;
  std::vector<std::shared_ptr<FakeCameraSampler>> made_;
};

}  // namespace lumora::testing
