// The engine side of Looks for the app: one host per process, built on the first lighting call
// and never torn down. It owns the owner thread "Intelligent lighting", turns the app's calls
// into work there, keeps the flyout and the editor scope, and publishes the page as a JSON
// snapshot at most once per 30 ms, calling the app's changed callback after each publish. It also
// owns the app's camera host and the camera service over it: it starts the camera for the page's
// preview, retries a lost one and makes the page's face samplers.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/snapshot_holder.h"
#include "engine/base/runtime/task.h"
#include "engine/looks/camera/callback_camera_host.h"
#include "engine/looks/camera/camera_face_sampler.h"
#include "engine/looks/camera/native_camera_service.h"
#include "engine/looks/face_orbit.h"
#include "engine/looks/host/lighting_page.h"
#include "engine/looks/host/owner_thread.h"
#include "engine/looks/models/face_models.h"

namespace lumora::looks {

class LightingHost {
 public:
  using ChangedCallback = void (*)();
  // Builds the page on the owner thread; none while the engine has no page to offer.
  using PageFactory = std::function<std::shared_ptr<ILightingPage>(LightingHost&)>;

  static constexpr core::Duration kPublishDelay = std::chrono::milliseconds(30);
  // Added to the camera service's retry delay before a lost camera is started again.
  static constexpr core::Duration kLostCameraMargin = std::chrono::milliseconds(250);
  static constexpr char kThreadName[] = "Intelligent lighting";

  struct Options {
    core::IClock& Clock;
    PageFactory Page{};
    // The camera service's start and stop strand; none: the owner thread.
    core::Executor CameraExecutor{};
    // Where face samplers measure frames (the blocking pool); none: the owner thread.
    core::Executor MeasureExecutor{};
    CameraChoiceStore CameraChoice{};
    // The face networks; none: the embedded models.
    SessionFactory Detector{};
    SessionFactory Landmarks{};
  };

  // Never destroyed: the owner thread and the posted work refer to it until the process ends.
  static LightingHost& Start(Options options);
  static LightingHost& Start(core::IClock& clock, PageFactory page_factory);
  LightingHost(const LightingHost&) = delete;
  LightingHost& operator=(const LightingHost&) = delete;

  // The app's calls; each posts and returns at once.
  void Open();
  void Close();
  void Command(std::string word, std::string text, double number);

  void SetChangedCallback(ChangedCallback callback) { changed_.store(callback); }
  // The last published text; empty before the first publish.
  std::string SnapshotText() const;

  // Waits for the owner thread; none without a page or an applied look.
  std::optional<std::string> AppliedLookName();
  // Cancels the page's work, waiting at most `limit`; a failure within the limit is raised.
  void Shutdown(std::chrono::milliseconds limit);

  // The face view's input of the last publish, for the face view's threads; none before it.
  std::shared_ptr<const FaceSceneInput> FaceInput() const { return face_input_.Load(); }
  // The face view's page change, posted to the owner thread; dropped without a page.
  void ApplyToPage(FaceOrbit::Action action);

  // The app's camera functions, list, format, frames and reports land here.
  const std::shared_ptr<CallbackCameraHost>& CameraHost() const { return camera_host_; }
  // Built on the first call from any thread; a failure is raised and the next call tries again.
  std::shared_ptr<NativeCameraService> Cameras();
  // The app's camera list: taken at once, then the page's list is refreshed on the owner thread.
  void SetCameraDevices(std::string_view text);
  // The page's face sampler for the active camera; none without one or when the models fail
  // (logged). Owner thread.
  std::shared_ptr<CameraFaceSampler> CreateSampler();

  OwnerThread& Owner() { return owner_; }
  core::IClock& Clock() { return clock_; }
  // Watches a page operation on the owner thread: a failure is logged as "Could not " + what.
  void Run(std::string description, core::Task<void> task);

 private:
  explicit LightingHost(Options options);

  std::shared_ptr<NativeCameraService> CreateCameras();

  // Owner thread only.
  void EnsurePage();
  void OnPageChanged(const std::string& property);
  void UpdatePreview();
  void KeepPreviewCamera();
  void RefreshAfterFirstFrame(const std::shared_ptr<std::atomic<bool>>& handler);
  core::Task<void> RetryLostCameraAsync();
  void Dispatch(const std::string& raw, const MatchedWord& word, const std::string& text,
                double number);
  void SelectRegion(const std::string& text, double number);
  core::CancellationToken EditorToken();
  void CloseEditor();
  void SchedulePublish();
  void Publish();

  core::IClock& clock_;
  PageFactory page_factory_;
  OwnerThread& owner_;
  const core::Executor camera_executor_;
  const core::Executor measure_executor_;
  const CameraChoiceStore camera_choice_;
  const SessionFactory detector_factory_;
  const SessionFactory landmarks_factory_;
  const std::shared_ptr<CallbackCameraHost> camera_host_ = std::make_shared<CallbackCameraHost>();
  std::mutex cameras_mu_;
  std::shared_ptr<NativeCameraService> cameras_;
  core::Subscription camera_lost_;
  core::SnapshotHolder<std::string> snapshot_;
  core::SnapshotHolder<FaceSceneInput> face_input_;
  std::atomic<ChangedCallback> changed_{nullptr};

  // Owner thread only.
  std::shared_ptr<ILightingPage> page_;
  core::Subscription page_changed_;
  std::optional<core::CancellationSource> editor_;
  std::optional<std::string> editor_light_id_;
  bool flyout_open_ = false;
  bool flyout_presented_ = false;
  double disc_width_ = 0;
  double disc_height_ = 0;
  bool publish_scheduled_ = false;
  std::int64_t revision_ = 0;
  // The preview's one-frame handler: its fired mark while installed; the subscription until the
  // first frame came.
  std::shared_ptr<std::atomic<bool>> preview_handler_;
  core::Subscription preview_subscription_;
  bool retrying_camera_ = false;
  // The detector network all samplers share, made by the first one and kept.
  std::shared_ptr<DetectorSessionHolder> detector_;
};

}  // namespace lumora::looks
