/*
 * Stands in for camera face sampling with results, failures and release timing chosen by the test.
 * The factory picks the camera id, decides whether the call fails and passes its current sample
 * and hold setting to each sampler it makes. A sampler then answers frames on the given clock
 * until its release begins. The factory keeps the samplers it made, so a test can inspect and
 * steer them after the caller has let go.
 */
#include "testing/looks/fake_camera_sampler_factory.h"

#include <utility>

#include "engine/base/runtime/delay.h"

namespace lumora::testing {

FakeCameraSampler::FakeCameraSampler(core::IClock& clock, std::string camera_id,
                                     std::optional<looks::FaceSample> sample, bool hold_release)
    : clock_(clock),
      camera_id_(std::move(camera_id)),
      hold_release_(hold_release),
      sample_(std::move(sample)) {}

core::Task<std::optional<looks::FaceSample>> FakeCameraSampler::SampleAsync(
    core::CancellationToken cancellation) {
  if (releasing_.load()) throw looks::SamplerDisposedError();
  // One frame of a 30 fps camera.
  co_await core::Delay(clock_, kFrameTime, cancellation);
  // Checked again because a release can begin during the frame's wait; such a frame fails and is
  // not counted.
  if (releasing_.load()) throw looks::SamplerDisposedError();
  ++samples_;
  std::optional<looks::FaceSample> sample;
  {
    std::lock_guard lock(mu_);
    sample = sample_;
    // The stamp goes on the copy, so the chosen sample stays as set. A request at time t is
    // stamped no earlier than t + 33 ms. When no sample is chosen the frame still counts, but the
    // latest sample remains the previous one.
    if (sample) {
      sample->Timestamp = clock_.Now();
      latest_ = std::make_shared<const looks::FaceSample>(*sample);
    }
  }
  co_return sample;
}

std::shared_ptr<const looks::FaceSample> FakeCameraSampler::LatestSample() const {
  std::lock_guard lock(mu_);
  return latest_;
}

std::optional<looks::CameraSampleMetadata> FakeCameraSampler::LatestMetadata() const {
  std::lock_guard lock(mu_);
  if (!latest_) return std::nullopt;
  return latest_->Camera;
}

looks::CameraControlStatusSet FakeCameraSampler::ControlStatus() const {
  std::lock_guard lock(mu_);
  return status_;
}

core::Task<void> FakeCameraSampler::DisposeAsync() {
  ++releases_;
  // Each call is counted, but only the first carries out the release; a later one returns at once,
  // even while the first still waits. The flag is set before the wait, so sampling already fails
  // during a held release.
  if (releasing_.exchange(true)) co_return;
  if (hold_release_) co_await gate_.Wait();
  released_.TrySetResult();
}

void FakeCameraSampler::SetSample(std::optional<looks::FaceSample> sample) {
  std::lock_guard lock(mu_);
  sample_ = std::move(sample);
}

void FakeCameraSampler::SetControlStatus(looks::CameraControlStatusSet status) {
  std::lock_guard lock(mu_);
  status_ = std::move(status);
}

void FakeCameraSampler::FinishRelease() const { gate_.TrySetResult(); }

FakeCameraSamplerFactory::FakeCameraSamplerFactory(core::IClock& clock,
                                                   const looks::ICameraService* cameras)
    : clock_(clock), cameras_(cameras) {}

std::shared_ptr<looks::IFaceSampler> FakeCameraSamplerFactory::Create() {
  std::optional<std::string> id = "camera-1";
  // With a camera service present, its active camera replaces the default id, and no active camera
  // means no sampler.
  if (cameras_ != nullptr) {
    const auto active = cameras_->ActiveCamera();
    id = active ? std::optional<std::string>(active->Id()) : std::nullopt;
  }
  std::lock_guard lock(mu_);
  ++calls_;
  // Having no camera counts as a call but not as a failure. One call without a camera, one for a
  // failing camera and one that succeeds give Calls 3, Failures 1 and Made 1.
  if (!id) return nullptr;
  if (fail_all_ || failing_.count(*id) > 0) {
    ++failures_;
    return nullptr;
  }
  // Sample and hold setting are passed at creation, so later changes on the factory reach only new
  // samplers; use SetSample on the sampler itself to change an existing one.
  auto sampler = std::make_shared<FakeCameraSampler>(clock_, *id, sample_, hold_releases_);
  made_.push_back(sampler);
  return sampler;
}

looks::IntelligentLightingViewModel::SamplerFactory FakeCameraSamplerFactory::Factory() {
  // The callback points to this factory, which must outlive it.
  return [this] { return Create(); };
}

void FakeCameraSamplerFactory::FailFor(std::set<std::string> camera_ids) {
  std::lock_guard lock(mu_);
  // Replaces the whole set and does not add to it; FailAll is a separate switch that clearing the
  // set leaves on.
  failing_ = std::move(camera_ids);
}

void FakeCameraSamplerFactory::FailAll(bool fail) {
  std::lock_guard lock(mu_);
  fail_all_ = fail;
}

void FakeCameraSamplerFactory::HoldReleases(bool hold) {
  std::lock_guard lock(mu_);
  hold_releases_ = hold;
}

void FakeCameraSamplerFactory::SetSample(std::optional<looks::FaceSample> sample) {
  std::lock_guard lock(mu_);
  sample_ = std::move(sample);
}

int FakeCameraSamplerFactory::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

int FakeCameraSamplerFactory::Failures() const {
  std::lock_guard lock(mu_);
  return failures_;
}

int FakeCameraSamplerFactory::Made() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(made_.size());
}

std::shared_ptr<FakeCameraSampler> FakeCameraSamplerFactory::Last() const {
  std::lock_guard lock(mu_);
  return made_.empty() ? nullptr : made_.back();
}

std::vector<std::shared_ptr<FakeCameraSampler>> FakeCameraSamplerFactory::All() const {
  std::lock_guard lock(mu_);
  return made_;
}

}  // namespace lumora::testing
