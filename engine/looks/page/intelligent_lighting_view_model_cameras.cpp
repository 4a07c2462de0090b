// The camera side of the Looks page: the camera list and the active camera, the reading source,
// the face samplers and their release, the preview and the one-off readings that keep the face
// picture current.
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <utility>

#include "engine/base/runtime/spawn.h"
#include "engine/core/nav/nav_sync.h"
#include "engine/looks/camera/camera_face_sampler.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"
#include "engine/telemetry/sentry_integration.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {
namespace {

std::optional<std::string> IdOf(const std::shared_ptr<ICamera>& camera) {
  if (!camera) return std::nullopt;
  return camera->Id();
}

// Disposes a released camera sampler and then marks the release done. Holds only the sampler and
// the completion, so it may outlive the page.
core::Task<void> ReleaseInBackground(std::function<core::Task<void>()> dispose,
                                     core::Completion<void> done) {
  co_await telemetry::Guarded::RunAsync("release camera", std::move(dispose));
  done.TrySetResult();
}

}  // namespace

bool IntelligentLightingViewModel::StartGuarded(const char* what,
                                                std::function<core::Task<void>()> work) {
  return scope_->Start(telemetry::Guarded::RunAsync(what, std::move(work)), what);
}

core::Task<void> IntelligentLightingViewModel::CameraSwitchTask() const {
  return camera_switch_.Wait();
}

core::Task<void> IntelligentLightingViewModel::CameraReleaseTask() const {
  return camera_release_.Wait();
}

// Access.

void IntelligentLightingViewModel::ReadCameraAccess() {
  Set(camera_access_denied_, cameras_ != nullptr && cameras_->IsAccessDenied(), "AccessDenied");
}

void IntelligentLightingViewModel::OnCameraAccessChanged() {
  if (disposed_) return;
  ReadCameraAccess();
  Refresh();
}

// The camera list and the active camera.

core::Task<void> IntelligentLightingViewModel::LoadCamerasAsync() {
  if (!cameras_ || disposed_) co_return;
  const auto found = co_await cameras_->GetCamerasAsync();
  if (disposed_) co_return;
  std::vector<CameraPtr> next;
  for (const auto& camera : found) {
    if (!camera) continue;
    CameraPtr entry = camera;
    const std::string id = camera->Id();
    // An entry keeps its identity while its id stays, so the selection survives a reload.
    for (const auto& existing : camera_list_) {
      if (existing->Id() == id) {
        entry = existing;
        break;
      }
    }
    next.push_back(std::move(entry));
  }
  core::NavSync::Sync(camera_list_, next);
  const auto before = IdOf(selected_camera_);
  FollowActiveCamera();
  if (IdOf(selected_camera_) != before) FollowMeasuredCamera(selected_camera_);
  if (camera_preview_on_ && selected_camera_ && !camera_sampler_) Sampler();
}

void IntelligentLightingViewModel::FollowActiveCamera() {
  CameraPtr next;
  if (cameras_) {
    if (const auto active = cameras_->ActiveCamera()) {
      const std::string id = active->Id();
      for (const auto& camera : camera_list_) {
        if (camera->Id() == id) {
          next = camera;
          break;
        }
      }
    }
  }
  Set(selected_camera_, std::move(next), "SelectedCamera");
}

void IntelligentLightingViewModel::FollowMeasuredCamera(const CameraPtr& camera) {
  const auto& profile = controller_->Profile();
  if (!camera || !profile || profile->Source == FaceSource::Simulated || !profile->Camera ||
      !profile->Camera->Identity || profile->Camera->Identity->CameraId.empty())
    return;
  if (profile->Camera->Identity->CameraId == camera->Id())
    controller_->RestoreCamera();
  else
    controller_->InvalidateCamera();
}

core::Task<void> IntelligentLightingViewModel::SelectCameraAsync(CameraPtr camera) {
  co_await CameraSwitchTask();
  if (disposed_ || !cameras_ || !camera) co_return;
  if (IdOf(cameras_->ActiveCamera()) == camera->Id()) co_return;
  FollowMeasuredCamera(camera);
  Refresh();
  co_await StopUsingCameraAsync();
  // The rest follows when the service announces the change.
  co_await cameras_->SetActiveCameraAsync(std::move(camera));
}

void IntelligentLightingViewModel::OnActiveCameraChanged() {
  if (disposed_) return;
  FollowActiveCamera();
  if (source_ != FaceSource::Camera) return;
  const core::Completion<void> previous = camera_switch_;
  const core::Completion<void> done;
  camera_switch_ = done;
  const std::uint64_t generation = ++camera_switch_generation_;
  Set(camera_preview_on_, false, "IsCameraPreviewOn");
  if (!StartGuarded("move to the new camera", [this, previous, done, generation] {
        return MoveToCameraAsync(previous, done, generation);
      }))
    done.TrySetResult();
}

core::Task<void> IntelligentLightingViewModel::MoveToCameraAsync(core::Completion<void> previous,
                                                                 core::Completion<void> done,
                                                                 std::uint64_t generation) {
  std::exception_ptr failure;
  try {
    co_await previous.Wait();
    if (!disposed_ && source_ == FaceSource::Camera && generation == camera_switch_generation_) {
      FollowMeasuredCamera(cameras_ ? cameras_->ActiveCamera() : nullptr);
      co_await StopUsingCameraAsync();
      // Only the newest switch turns the preview back on.
      if (generation == camera_switch_generation_) UpdateCameraPreview();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  done.SetResult();
  if (generation == camera_switch_generation_) Refresh();
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> IntelligentLightingViewModel::StopUsingCameraAsync() {
  Set(camera_preview_on_, false, "IsCameraPreviewOn");
  co_await StopOperationsAsync();
  ReleaseCameraSampler();
  co_await CameraReleaseTask();
}

// The reading source.

void IntelligentLightingViewModel::SetSource(FaceSource value) {
  if (disposed_ || value == source_ ||
      std::find(sources_.begin(), sources_.end(), value) == sources_.end())
    return;
  changing_.Raise(std::string("Source"));
  source_ = value;
  settings_->Set(PageRules::kSourceKey, ToString(value));
  Set(camera_preview_on_, false, "IsCameraPreviewOn");
  scope_->Start(SwitchSourceAsync(), "switch the reading source");
  Refresh();
  Announce("Source");
}

core::Task<void> IntelligentLightingViewModel::SwitchSourceAsync() {
  co_await StopOperationsAsync();
  co_await ReleaseSamplersAsync();
  UpdateCameraPreview();
  Refresh();
}

// Samplers.

void IntelligentLightingViewModel::SetCameraSamplerReady(std::optional<bool> ready) {
  Set(camera_sampler_ready_, ready, "CameraSamplerReady");
}

IntelligentLightingViewModel::SamplerPtr IntelligentLightingViewModel::Sampler() {
  if (disposed_) return nullptr;
  if (source_ == FaceSource::Simulated) {
    std::vector<ControllerPtr> controllers;
    // Held here: the manager may replace its list while the loop runs.
    const auto present = lights_->Snapshot();
    for (const auto& light : *present) {
      if (light->Brand() != core::LightBrand::Mock) continue;
      if (ControllerPtr controller = lookup_ ? lookup_(light) : nullptr)
        controllers.push_back(std::move(controller));
    }
    // Kept while the mock lights are the same controllers in the same order.
    if (simulated_sampler_ && controllers == scene_controllers_) return simulated_sampler_;
    if (scene_) scene_->Dispose();
    scene_ = std::make_shared<SimulatedScene>(controllers, *clock_, 1);
    scene_controllers_ = std::move(controllers);
    simulated_sampler_ = std::make_shared<SimulatedFaceSampler>(scene_);
    return simulated_sampler_;
  }
  // Never a new camera sampler before the last one has let go of the camera.
  if (!camera_release_.IsCompleted()) return nullptr;
  if (!camera_sampler_) {
    const std::optional<std::string> id = cameras_ ? IdOf(cameras_->ActiveCamera()) : std::nullopt;
    // A camera that failed is not tried again until something resets the readiness.
    if (camera_sampler_ready_ == false && id == sampler_camera_id_) return nullptr;
    camera_sampler_ = CreateCameraSampler ? CreateCameraSampler() : nullptr;
    sampler_camera_id_ = id;
    if (camera_sampler_)
      SetCameraSamplerReady(true);
    else
      SetCameraSamplerReady(id ? std::optional<bool>(false) : std::nullopt);
  }
  if (!camera_sampler_) Set(status_, std::string("No camera"), "Status");
  return camera_sampler_;
}

void IntelligentLightingViewModel::ReleaseCameraSampler() {
  SamplerPtr sampler = std::exchange(camera_sampler_, nullptr);
  SetCameraSamplerReady(std::nullopt);
  if (!sampler) return;
  std::function<core::Task<void>()> dispose;
  if (auto camera = std::dynamic_pointer_cast<CameraFaceSampler>(sampler))
    dispose = [camera] { return camera->DisposeAsync(); };
  else if (auto disposable = std::dynamic_pointer_cast<IAsyncDisposableSampler>(sampler))
    dispose = [disposable] { return disposable->DisposeAsync(); };
  // Anything else is disposed when its last owner lets go of it.
  if (!dispose) return;
  const core::Completion<void> done;
  camera_release_ = done;
  // Not in the page's scope: a release that Dispose starts must still run while the scope closes.
  core::SpawnDetached(scope_->GetExecutor(), ReleaseInBackground(std::move(dispose), done),
                      "release camera");
}

void IntelligentLightingViewModel::ReleaseSamplers() {
  if (scene_) scene_->Dispose();
  scene_.reset();
  scene_controllers_.clear();
  simulated_sampler_.reset();
  ReleaseCameraSampler();
}

core::Task<void> IntelligentLightingViewModel::ReleaseSamplersAsync() {
  ReleaseSamplers();
  co_await CameraReleaseTask();
}

// Preview.

void IntelligentLightingViewModel::UpdateCameraPreview() {
  const bool run = !disposed_ && (page_loaded_ || flyout_presented_) &&
                   source_ == FaceSource::Camera && camera_release_.IsCompleted();
  if (run) {
    if (!camera_preview_on_) Set(camera_format_verified_, false, "IsCameraFormatVerified");
    Sampler();
  }
  Set(camera_preview_on_, run, "IsCameraPreviewOn");
}

void IntelligentLightingViewModel::SetIsPageLoaded(bool loaded) {
  Set(page_loaded_, loaded, "IsPageLoaded");
}

void IntelligentLightingViewModel::PageLoaded() {
  if (disposed_) return;
  SetIsPageLoaded(true);
  ReadCameraAccess();
  Refresh();
  StartGuarded("show the camera preview", [this] { return ShowPreviewAsync(); });
  StartGuarded("load the camera list", [this] { return LoadCamerasAsync(); });
}

core::Task<void> IntelligentLightingViewModel::ShowPreviewAsync() {
  co_await CameraReleaseTask();
  UpdateCameraPreview();
}

// The flyout.

std::optional<core::CancellationToken> IntelligentLightingViewModel::FlyoutCancellation() const {
  if (!flyout_cancel_) return std::nullopt;
  return flyout_cancel_->Token();
}

core::Task<void> IntelligentLightingViewModel::SetFlyoutPresentedAsync(bool presented) {
  if (disposed_ || presented == flyout_presented_) return flyout_presentation_.Wait();
  Set(flyout_presented_, presented, "IsFlyoutPresented");
  if (presented) ReadCameraAccess();
  if (!presented) SetDefaultLookOffered(false);
  // Hiding cancels what was started from the flyout.
  if (flyout_cancel_) flyout_cancel_->Cancel();
  flyout_cancel_.reset();
  if (presented) flyout_cancel_.emplace();
  if (!presented && !page_loaded_) Set(camera_preview_on_, false, "IsCameraPreviewOn");
  const core::Completion<void> previous = flyout_presentation_;
  const core::Completion<void> done;
  flyout_presentation_ = done;
  if (!scope_->Start(PresentAsync(previous, done, presented), "present the Looks flyout"))
    done.TrySetResult();
  return done.Wait();
}

core::Task<void> IntelligentLightingViewModel::PresentAsync(core::Completion<void> previous,
                                                            core::Completion<void> done,
                                                            bool presented) {
  try {
    co_await ChangeFlyoutPresentationAsync(std::move(previous), presented);
    done.TrySetResult();
  } catch (...) {
    // The caller of SetFlyoutPresentedAsync gets the failure.
    done.TrySetException(std::current_exception());
  }
}

core::Task<void> IntelligentLightingViewModel::ChangeFlyoutPresentationAsync(
    core::Completion<void> previous, bool presented) {
  try {
    co_await previous.Wait();
  } catch (...) {
    // Its own caller was told; this presentation still applies.
  }
  co_await CameraReleaseTask();
  if (disposed_) co_return;
  if (!presented && !page_loaded_) co_await StopReadingAsync();
  // Showing the flyout tries a camera that failed before once more.
  if (presented && camera_sampler_ready_ == false) SetCameraSamplerReady(std::nullopt);
  UpdateCameraPreview();
  if (presented && flyout_presented_)
    StartGuarded("load the camera list", [this] { return LoadCamerasAsync(); });
  Refresh();
  co_await CameraReleaseTask();
}

// Preview readings.

core::Task<void> IntelligentLightingViewModel::RefreshReadingsAsync() {
  if (camera_sampler_ready_ == false) SetCameraSamplerReady(std::nullopt);
  co_await ReadPreviewAsync(true);
}

core::Task<void> IntelligentLightingViewModel::RefreshPreviewAsync() {
  if (MeasuringNow()) {
    // The measurement already delivers samples.
    UpdateDisplayedReading();
    co_return;
  }
  co_await ReadPreviewAsync(false);
}

core::Task<void> IntelligentLightingViewModel::ReadPreviewAsync(bool refresh) {
  if (disposed_ || IsBusy() || !controller_->CanReadPreview()) co_return;
  if (refresh && ContinuousLoopPresent()) co_return;
  // One reading at a time; checked before Sampler so that a second call makes no sampler.
  if (preview_read_) co_return;
  SamplerPtr sampler = Sampler();
  if (!sampler) co_return;
  const core::CancellationSource cancellation;
  const core::Completion<void> done;
  preview_cancel_ = cancellation;
  preview_read_ = done;
  std::exception_ptr failure;
  try {
    co_await ReadForPreviewAsync(std::move(sampler), refresh, cancellation.Token());
  } catch (const core::OperationCanceled&) {
    if (!cancellation.IsCancellationRequested()) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  preview_cancel_.reset();
  preview_read_.reset();
  Refresh();
  done.SetResult();
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> IntelligentLightingViewModel::ReadForPreviewAsync(
    SamplerPtr sampler, bool refresh, core::CancellationToken cancellation) {
  std::optional<FaceSample> sample;
  if (refresh) {
    // Lets the owner's queued work (a first frame's refresh, a property change) run first.
    co_await boost::asio::post(co_await boost::asio::this_coro::executor,
                               boost::asio::use_awaitable);
    auto samples = co_await FaceReadings::TakeAsync(*sampler, *clock_, 1, nullptr, cancellation);
    if (!samples.empty()) sample = std::move(samples.front());
  } else {
    sample = co_await sampler->SampleAsync(cancellation);
  }
  if (cancellation.IsCancellationRequested()) throw core::OperationCanceled();
  preview_sample_ = sample;
  preview_read_at_ = clock_->Now();
  if (sample) {
    controller_->ValidateCamera(*sample);
    Set(camera_format_verified_, true, "IsCameraFormatVerified");
  }
}

core::Task<void> IntelligentLightingViewModel::StopReadingAsync() {
  if (preview_cancel_) preview_cancel_->Cancel();
  if (preview_read_) {
    const core::Completion<void> read = *preview_read_;
    co_await read.Wait();
  }
}

void IntelligentLightingViewModel::UpdateDisplayedReading() {
  std::optional<FaceSample> shown = controller_->LastSample();
  const auto* camera = camera_sampler_
                           ? dynamic_cast<const ICameraMetadataSampler*>(camera_sampler_.get())
                           : nullptr;
  if (MeasuringNow() && source_ == FaceSource::Camera && camera != nullptr) {
    const auto latest = camera->LatestSample();
    shown = latest ? std::optional<FaceSample>(*latest) : std::nullopt;
  } else if (!controller_->OperationRunning() && (!shown || shown->Timestamp < preview_read_at_)) {
    shown = preview_sample_;
  }
  Set(sample_, shown, "Sample");

  std::vector<util::LinearRgb> colours;
  if (sample_) {
    for (const auto& region : sample_->Regions) colours.push_back(region.Mean);
  } else if (!NeedsMeasurement()) {
    const auto& solution = controller_->AppliedSolution();
    const auto& profile = controller_->Profile();
    if (solution && solution->Predicted)
      colours = *solution->Predicted;
    else if (profile && profile->Ambient)
      colours = *profile->Ambient;
  }
  std::vector<util::Lab> lab;
  lab.reserve(colours.size());
  for (const auto& colour : colours) lab.push_back(util::LightingColour::ToLab(colour));
  // The same colours keep the same array, so an unchanged face is not announced again.
  if (*region_colours_ == lab) return;
  changing_.Raise(std::string("RegionColours"));
  region_colours_ = std::make_shared<const std::vector<util::Lab>>(std::move(lab));
  Announce("RegionColours");
}

std::optional<CameraControlStatusSet> IntelligentLightingViewModel::CameraControls(
    const std::optional<FaceSample>& sample) const {
  if (const auto* camera = camera_sampler_
                               ? dynamic_cast<const ICameraMetadataSampler*>(camera_sampler_.get())
                               : nullptr) {
    // A sampler that has reported nothing yet has all-unknown controls.
    if (auto status = camera->ControlStatus(); !(status == CameraControlStatusSet::None()))
      return status;
  }
  if (sample && sample->Camera && sample->Camera->Controls) return sample->Camera->Controls;
  return std::nullopt;
}

}  // namespace lumora::looks
