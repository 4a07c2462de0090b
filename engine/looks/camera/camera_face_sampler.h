// The camera's face sampler: each request takes the next frame of the active camera, tracks the
// face in it, measures the five regions and the head pose, and answers the sample or none. It
// also holds the camera's exposure and white balance on request. One operation at a time runs
// under its gate; measuring runs on the executor handed in, and the gate stays held until a
// measurement has ended, also when the 2 s limit or the caller gave up on it first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/snapshot_holder.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/looks/camera/camera_bitmap.h"
#include "engine/looks/camera/camera_control_hold.h"
#include "engine/looks/camera/camera_service.h"
#include "engine/looks/camera/camera_subject_history.h"
#include "engine/looks/camera/face_finder.h"
#include "engine/looks/camera/landmark_model.h"
#include "engine/looks/camera/landmark_tracker.h"
#include "engine/looks/camera_state.h"
#include "engine/looks/face_readings.h"
#include "engine/looks/face_sample.h"

namespace lumora::looks {

// A sampler whose last results other threads may read without waiting for it.
class ICameraMetadataSampler {
 public:
  virtual ~ICameraMetadataSampler() = default;
  virtual std::shared_ptr<const FaceSample> LatestSample() const = 0;
  virtual std::optional<CameraSampleMetadata> LatestMetadata() const = 0;
  virtual CameraControlStatusSet ControlStatus() const = 0;
};

// A sampler that can hold the camera's exposure and white balance while lights are measured.
class IExposureLockingSampler {
 public:
  virtual ~IExposureLockingSampler() = default;
  // Holds once; a second call while held does nothing.
  virtual core::Task<void> LockExposureAsync(core::CancellationToken cancellation) = 0;
  // Returns the held controls to automatic; does nothing without a hold.
  virtual core::Task<void> UnlockExposureAsync() = 0;
};

class SamplerDisposedError : public std::logic_error {
 public:
  SamplerDisposedError() : std::logic_error("The camera face sampler has been disposed.") {}
};

// The capture format as the camera host last reported it.
struct CameraFormat {
  std::optional<std::string> SourceFormat{};
  std::optional<std::uint32_t> FrameRateNumerator{};
  std::optional<std::uint32_t> FrameRateDenominator{};
};

// What the sampler is handed besides its parts.
struct CameraSamplerServices {
  core::IClock& Clock;                     // waits, frame stamps and the subject history
  core::Executor MeasureExecutor;          // where frames are measured: the blocking pool
  std::function<CameraFormat()> Format{};  // empty: the format is unknown
};

// Hands each request the next frame of the camera it was made for, copied as BGRA8 into one
// reused buffer. Frames that arrive while nobody asks are dropped.
class CameraFrameSource {
 public:
  CameraFrameSource(ICameraService& cameras, core::IClock& clock);
  ~CameraFrameSource();
  CameraFrameSource(const CameraFrameSource&) = delete;
  CameraFrameSource& operator=(const CameraFrameSource&) = delete;

  // None when the camera is gone or changed. OperationCanceled when `cancellation` fires first;
  // the request then stays pending for the next call.
  core::Task<std::optional<CameraBitmap>> NextAsync(core::CancellationToken cancellation);
  // The handler of the service's frame event (the capture thread).
  void OnCameraFrameArrived(ICameraService* sender, const NativeCameraFrame& frame);
  core::Task<void> DisposeAsync();

  const std::shared_ptr<ICamera>& Camera() const { return camera_; }
  bool StopCameraOnDispose() const;
  void SetStopCameraOnDispose(bool stop);

 private:
  struct Core;

  ICameraService& cameras_;
  std::shared_ptr<ICamera> camera_;
  std::shared_ptr<Core> core_;
  core::Subscription subscription_;
};

class CameraFaceSampler final : public IFaceSampler,
                                public ICameraMetadataSampler,
                                public IExposureLockingSampler,
                                public std::enable_shared_from_this<CameraFaceSampler> {
 public:
  static constexpr core::Duration kFrameLimit = std::chrono::seconds(2);
  static constexpr core::Duration kCameraPause = std::chrono::milliseconds(100);

  // The camera service and the clock must outlive the sampler. Create it with make_shared:
  // Dispose keeps it alive until its release has finished.
  CameraFaceSampler(ICameraService& cameras, std::shared_ptr<ICameraControls> controls,
                    std::shared_ptr<ILandmarkModel> model, std::shared_ptr<IFaceFinder> finder,
                    CameraSamplerServices services);
  ~CameraFaceSampler() override;
  CameraFaceSampler(const CameraFaceSampler&) = delete;
  CameraFaceSampler& operator=(const CameraFaceSampler&) = delete;

  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken cancellation) override;
  // The measuring step of one frame; the caller holds the gate.
  core::Task<std::optional<FaceSample>> MeasureAsync(CameraBitmap bitmap,
                                                     CameraSampleMetadata metadata);

  core::Task<void> LockExposureAsync(core::CancellationToken cancellation) override;
  core::Task<void> UnlockExposureAsync() override;

  std::shared_ptr<const FaceSample> LatestSample() const override;
  std::optional<CameraSampleMetadata> LatestMetadata() const override;
  CameraControlStatusSet ControlStatus() const override;

  // Restores held controls, then releases the frame source and both models. A second call does
  // nothing.
  core::Task<void> DisposeAsync();
  // Starts DisposeAsync in the background; its failure is reported, not thrown.
  void Dispose();

  CameraFrameSource& FrameSource() { return frames_; }
  const std::shared_ptr<ICamera>& Camera() const { return camera_; }
  const std::string& SubjectId() const { return subject_id_; }

 private:
  CameraSampleMetadata MetadataOf(const CameraBitmap& bitmap,
                                  const CameraControlStatusSet& controls) const;
  CameraControlStatusSet CurrentControlStatus();
  bool IsActiveCamera() const;
  // Runs MeasureAsync and only then hands back the gate.
  core::Task<void> MeasureHeldAsync(core::Completion<std::optional<FaceSample>> done,
                                    CameraBitmap bitmap, CameraSampleMetadata metadata,
                                    core::AsyncGate::Lease lease);
  void StoreStatus(const CameraControlStatusSet& status);

  ICameraService& cameras_;
  std::shared_ptr<ICameraControls> controls_;
  std::shared_ptr<ILandmarkModel> model_;
  std::shared_ptr<IFaceFinder> finder_;
  core::IClock& clock_;
  core::Executor measure_executor_;
  std::function<CameraFormat()> format_;
  std::string subject_id_;
  std::shared_ptr<ICamera> camera_;
  CameraFrameSource frames_;
  CameraSubjectHistory history_;
  std::unique_ptr<LandmarkTracker> tracker_;
  core::AsyncGate gate_;
  core::TaskScope scope_;

  // Under the gate.
  std::shared_ptr<ICameraControlHold> hold_;
  // Set under the gate; Dispose reads it without.
  std::atomic<bool> disposed_{false};

  // Read without the gate.
  core::SnapshotHolder<FaceSample> latest_sample_;
  mutable std::mutex status_mu_;
  std::optional<CameraSampleMetadata> latest_metadata_;
  CameraControlStatusSet control_status_;
};

}  // namespace lumora::looks
