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

// Gives no id for a missing camera, so two missing cameras compare as equal and a missing one
// differs from every real one.
std::optional<std::string> IdOf(const std::shared_ptr<ICamera>& camera) {
  if (!camera) return std::nullopt;
  return camera->Id();
}

// Disposes a released camera sampler and then marks the release done. Holds only the sampler and
// the completion, so it may outlive the page.
core::Task<void> ReleaseInBackground(std::function<core::Task<void>()> dispose,
                                     core::Completion<void> done) {
  // Awaited before the completion is set, since whoever waits for the release may open the camera
  // next.
  co_await telemetry::Guarded::RunAsync("release camera", std::move(dispose));
  done.TrySetResult();
}

}  // namespace

// Returns false if the scope did not take the work. A caller that has already published a
// completion for it must then complete it itself, or those waiting on it would hang.
bool IntelligentLightingViewModel::StartGuarded(const char* what,
                                                std::function<core::Task<void>()> work) {
  return scope_->Start(telemetry::Guarded::RunAsync(what, std::move(work)), what);
}

// Waits for the switch that is current when this is called. One that begins later has its own
// completion and isn't covered.
core::Task<void> IntelligentLightingViewModel::CameraSwitchTask() const {
  return camera_.Switch.Wait();
}

// The same holds for the release: the completion is the one stored at the time of the call.
core::Task<void> IntelligentLightingViewModel::CameraReleaseTask() const {
  return camera_.Release.Wait();
}

// Access.

void IntelligentLightingViewModel::ReadCameraAccess() {
  // Without a camera service there is nothing to be denied, so the flag is false.
  Set(flags_.CameraAccessDenied, camera_.Service != nullptr && camera_.Service->IsAccessDenied(),
      "AccessDenied");
}

void IntelligentLightingViewModel::OnCameraAccessChanged() {
  if (disposed_) return;
  ReadCameraAccess();
  Refresh();
}

// The camera list and the active camera.

core::Task<void> IntelligentLightingViewModel::LoadCamerasAsync() {
  if (!camera_.Service || disposed_) co_return;
  const auto found = co_await camera_.Service->GetCamerasAsync();
  // The page may have been disposed while the service was looking for cameras, so this is checked
  // again before the list is touched.
  if (disposed_) co_return;
  std::vector<CameraPtr> next;
  for (const auto& camera : found) {
    if (!camera) continue;
    // Starts out as the newly found object and is replaced by the entry already in the list when
    // the ids match.
    CameraPtr entry = camera;
    const std::string id = camera->Id();
    // An entry keeps its identity while its id stays, so the selection survives a reload.
    for (const auto& existing : camera_.List) {
      if (existing->Id() == id) {
        entry = existing;
        break;
      }
    }
    next.push_back(std::move(entry));
  }
  core::NavSync::Sync(camera_.List, next);
  // The id is taken before the selection is followed, so that reloading an unchanged list doesn't
  // restore or invalidate the measured camera again.
  const auto before = IdOf(camera_.Selected);
  FollowActiveCamera();
  if (IdOf(camera_.Selected) != before) FollowMeasuredCamera(camera_.Selected);
  // The preview can be on without a sampler, for example when it was turned on before any camera
  // was known. A camera now selected gives it another chance.
  if (flags_.CameraPreviewOn && camera_.Selected && !camera_.Sampler) Sampler();
}

// Selects the list's own entry and not the object the service returns, because the two may differ
// while sharing an id. If the active camera isn't in the list, nothing is selected.
void IntelligentLightingViewModel::FollowActiveCamera() {
  CameraPtr next;
  if (camera_.Service) {
    if (const auto active = camera_.Service->ActiveCamera()) {
      const std::string id = active->Id();
      for (const auto& camera : camera_.List) {
        if (camera->Id() == id) {
          next = camera;
          break;
        }
      }
    }
  }
  Set(camera_.Selected, std::move(next), "SelectedCamera");
}

// A profile is tied to the camera it was measured with. The same camera makes it usable again,
// another one invalidates it, and if that can't be told the controller is left as it is.
void IntelligentLightingViewModel::FollowMeasuredCamera(const CameraPtr& camera) {
  if (!camera) return;
  switch (PageRules::MeasuredCameraOf(controller_->Profile().get(), camera->Id())) {
    case PageRules::MeasuredCamera::Same:
      controller_->RestoreCamera();
      break;
    case PageRules::MeasuredCamera::Other:
      controller_->InvalidateCamera();
      break;
    case PageRules::MeasuredCamera::Unknown:
      break;
  }
}

core::Task<void> IntelligentLightingViewModel::SelectCameraAsync(CameraPtr camera) {
  // An earlier switch has to finish first, so that two of them don't stop and release the same
  // sampler at once.
  co_await CameraSwitchTask();
  if (disposed_ || !camera_.Service || !camera) co_return;
  if (IdOf(camera_.Service->ActiveCamera()) == camera->Id()) co_return;
  FollowMeasuredCamera(camera);
  Refresh();
  // The old camera is let go completely before the service is asked to change to the new one.
  co_await StopUsingCameraAsync();
  // The rest follows when the service announces the change.
  co_await camera_.Service->SetActiveCameraAsync(std::move(camera));
}

void IntelligentLightingViewModel::OnActiveCameraChanged() {
  if (disposed_) return;
  FollowActiveCamera();
  // The selection is followed for either source, but with the simulated face there is no camera
  // sampler to move.
  if (source_ != FaceSource::Camera) return;
  // Each switch waits for the one before it. The new completion is stored before the work starts,
  // so anyone asking from now on waits for the newest switch.
  const core::Completion<void> previous = camera_.Switch;
  const core::Completion<void> done;
  camera_.Switch = done;
  // Marks older switches as out of date. If changes 1 and 2 come in quick succession, switch 1
  // finds the number at 2, skips its work and completes, and switch 2 then does the move.
  const std::uint64_t generation = ++camera_.SwitchGeneration;
  Set(flags_.CameraPreviewOn, false, "IsCameraPreviewOn");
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
    // Can't fail because of the earlier switch, which completes with a plain result even when its
    // own work threw.
    co_await previous.Wait();
    // Everything is checked again after the wait, since the page, the source or the active camera
    // may have changed meanwhile.
    if (!disposed_ && source_ == FaceSource::Camera && generation == camera_.SwitchGeneration) {
      FollowMeasuredCamera(camera_.Service ? camera_.Service->ActiveCamera() : nullptr);
      co_await StopUsingCameraAsync();
      // Only the newest switch turns the preview back on.
      if (generation == camera_.SwitchGeneration) UpdateCameraPreview();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Set before the failure is passed on, so that the next switch and SelectCameraAsync are
  // released in either case.
  done.SetResult();
  if (generation == camera_.SwitchGeneration) Refresh();
  if (failure) std::rethrow_exception(failure);
}

// The order matters: the preview goes off, operations that may be reading are stopped, and only
// then is their sampler released. Returning means that the camera has been let go.
core::Task<void> IntelligentLightingViewModel::StopUsingCameraAsync() {
  Set(flags_.CameraPreviewOn, false, "IsCameraPreviewOn");
  co_await StopOperationsAsync();
  ReleaseCameraSampler();
  co_await CameraReleaseTask();
}

// The reading source.

void IntelligentLightingViewModel::SetSource(FaceSource value) {
  if (disposed_ || value == source_ ||
      std::find(sources_.begin(), sources_.end(), value) == sources_.end())
    return;
  // Raised while the old value is still in place; the matching announcement comes once the new
  // value is set and stored.
  events_.Changing.Raise(std::string("Source"));
  source_ = value;
  settings_->Set(PageRules::kSourceKey, ToString(value));
  Set(flags_.CameraPreviewOn, false, "IsCameraPreviewOn");
  // Stopping and releasing take time, so they run in the background while the new source is
  // already visible to callers.
  scope_->Start(SwitchSourceAsync(), "switch the reading source");
  Refresh();
  Announce("Source");
}

// Operations stop before their samplers go, and the preview is decided last, because it stays off
// until the camera release has completed.
core::Task<void> IntelligentLightingViewModel::SwitchSourceAsync() {
  co_await StopOperationsAsync();
  co_await ReleaseSamplersAsync();
  UpdateCameraPreview();
  Refresh();
}

// Samplers.

void IntelligentLightingViewModel::SetCameraSamplerReady(std::optional<bool> ready) {
  // Has three states: true when a sampler exists, false when making one failed, and empty when it
  // hasn't been tried or may be tried again.
  Set(camera_.SamplerReady, ready, "CameraSamplerReady");
}

// Makes the sampler for the current source on first need and then hands out the same one. Callers
// must expect null: after Dispose, while the last camera is being released, or when no camera
// sampler can be made.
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
    if (simulation_.Sampler && controllers == simulation_.Controllers) return simulation_.Sampler;
    // The old scene is disposed before it is replaced, since it was built on a set of controllers
    // that no longer matches.
    if (simulation_.Scene) simulation_.Scene->Dispose();
    simulation_.Scene = std::make_shared<SimulatedScene>(controllers, *clock_, 1);
    simulation_.Controllers = std::move(controllers);
    simulation_.Sampler = std::make_shared<SimulatedFaceSampler>(simulation_.Scene);
    return simulation_.Sampler;
  }
  // Never a new camera sampler before the last one has let go of the camera.
  if (!camera_.Release.IsCompleted()) return nullptr;
  if (!camera_.Sampler) {
    // The id is remembered with the attempt, so a failure blocks only that camera. Changing to one
    // with another id allows a new attempt.
    const std::optional<std::string> id =
        camera_.Service ? IdOf(camera_.Service->ActiveCamera()) : std::nullopt;
    // A camera that failed is not tried again until something resets the readiness.
    if (camera_.SamplerReady == false && id == camera_.SamplerCameraId) return nullptr;
    camera_.Sampler = CreateCameraSampler ? CreateCameraSampler() : nullptr;
    camera_.SamplerCameraId = id;
    if (camera_.Sampler)
      SetCameraSamplerReady(true);
    else
      SetCameraSamplerReady(id ? std::optional<bool>(false) : std::nullopt);
  }
  if (!camera_.Sampler) Set(texts_.Status, std::string("No camera"), "Status");
  return camera_.Sampler;
}

// Empties the field and the readiness at once, then disposes in the background. The release
// completion is replaced only if there is something to dispose asynchronously.
void IntelligentLightingViewModel::ReleaseCameraSampler() {
  SamplerPtr sampler = std::exchange(camera_.Sampler, nullptr);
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
  // Published before the work is spawned, so from this point Sampler makes no new camera sampler
  // and CameraReleaseTask has something to wait for.
  camera_.Release = done;
  // Not in the page's scope: a release that Dispose starts must still run while the scope closes.
  core::SpawnDetached(scope_->GetExecutor(), ReleaseInBackground(std::move(dispose), done),
                      "release camera");
}

// Ends the simulated side immediately, but only starts the camera's release. Use
// ReleaseSamplersAsync when the camera must be free before going on.
void IntelligentLightingViewModel::ReleaseSamplers() {
  if (simulation_.Scene) simulation_.Scene->Dispose();
  simulation_.Scene.reset();
  simulation_.Controllers.clear();
  simulation_.Sampler.reset();
  ReleaseCameraSampler();
}

core::Task<void> IntelligentLightingViewModel::ReleaseSamplersAsync() {
  ReleaseSamplers();
  co_await CameraReleaseTask();
}

// Preview.

void IntelligentLightingViewModel::UpdateCameraPreview() {
  // The preview needs a place to be shown, the camera as source and no release in progress. If a
  // release blocks it now, the callers that wait for the release call this again.
  const bool run = !disposed_ && (flyout_.PageLoaded || flyout_.Presented) &&
                   source_ == FaceSource::Camera && camera_.Release.IsCompleted();
  if (run) {
    // Reset only when the preview goes from off to on, so repeated calls while it runs don't
    // discard a format that was already verified.
    if (!flags_.CameraPreviewOn) Set(flags_.CameraFormatVerified, false, "IsCameraFormatVerified");
    Sampler();
  }
  Set(flags_.CameraPreviewOn, run, "IsCameraPreviewOn");
}

void IntelligentLightingViewModel::SetIsPageLoaded(bool loaded) {
  Set(flyout_.PageLoaded, loaded, "IsPageLoaded");
}

// The preview and the list load are started separately, so a slow camera search doesn't hold back
// the preview.
void IntelligentLightingViewModel::PageLoaded() {
  if (disposed_) return;
  SetIsPageLoaded(true);
  ReadCameraAccess();
  Refresh();
  StartGuarded("show the camera preview", [this] { return ShowPreviewAsync(); });
  StartGuarded("load the camera list", [this] { return LoadCamerasAsync(); });
}

// A sampler from an earlier showing may still be letting go of the camera, and updating before
// that would leave the preview off.
core::Task<void> IntelligentLightingViewModel::ShowPreviewAsync() {
  co_await CameraReleaseTask();
  UpdateCameraPreview();
}

// The flyout.

std::optional<core::CancellationToken> IntelligentLightingViewModel::FlyoutCancellation() const {
  // Empty while the flyout is hidden, because each showing has its own cancellation source.
  if (!flyout_.Cancel) return std::nullopt;
  return flyout_.Cancel->Token();
}

// The flags and the cancellation change during the call itself, before anything is awaited. The
// slower part is queued behind the previous presentation, and the returned task ends with it.
core::Task<void> IntelligentLightingViewModel::SetFlyoutPresentedAsync(bool presented) {
  // Asking for the state that is already set starts nothing and waits for the presentation under
  // way, including its failure.
  if (disposed_ || presented == flyout_.Presented) return flyout_.Presentation.Wait();
  Set(flyout_.Presented, presented, "IsFlyoutPresented");
  if (presented) ReadCameraAccess();
  if (!presented) SetDefaultLookOffered(false);
  // Hiding cancels what was started from the flyout.
  if (flyout_.Cancel) flyout_.Cancel->Cancel();
  flyout_.Cancel.reset();
  // A fresh source for each showing, since the old one stays cancelled and would stop new work at
  // once.
  if (presented) flyout_.Cancel.emplace();
  // If the page is still loaded it shows the preview itself, so hiding the flyout must not switch
  // it off.
  if (!presented && !flyout_.PageLoaded) Set(flags_.CameraPreviewOn, false, "IsCameraPreviewOn");
  // Chains the presentations, so that a quick show and hide are carried out in that order.
  const core::Completion<void> previous = flyout_.Presentation;
  const core::Completion<void> done;
  flyout_.Presentation = done;
  if (!scope_->Start(PresentAsync(previous, done, presented), "present the Looks flyout"))
    done.TrySetResult();
  return done.Wait();
}

core::Task<void> IntelligentLightingViewModel::PresentAsync(core::Completion<void> previous,
                                                            core::Completion<void> done,
                                                            bool presented) {
  try {
    // Whatever this throws goes into the completion, where the next presentation ignores it and
    // the caller receives it.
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
  // Both waits above may have outlasted the page.
  if (disposed_) co_return;
  // A preview reading is ended only when neither the page nor the flyout is left to show it.
  if (!presented && !flyout_.PageLoaded) co_await StopReadingAsync();
  // Showing the flyout tries a camera that failed before once more.
  if (presented && camera_.SamplerReady == false) SetCameraSamplerReady(std::nullopt);
  UpdateCameraPreview();
  // The flyout may have been hidden again while this one waited, so the current flag is checked
  // along with the requested one.
  if (presented && flyout_.Presented)
    StartGuarded("load the camera list", [this] { return LoadCamerasAsync(); });
  Refresh();
  co_await CameraReleaseTask();
}

// Preview readings.

core::Task<void> IntelligentLightingViewModel::RefreshReadingsAsync() {
  // An explicit refresh clears the mark of an earlier failure; otherwise Sampler would refuse to
  // try the same camera again.
  if (camera_.SamplerReady == false) SetCameraSamplerReady(std::nullopt);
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

// Takes one reading for the display and gives way to everything else: it returns quietly if the
// page is busy, the controller refuses or another reading is running.
core::Task<void> IntelligentLightingViewModel::ReadPreviewAsync(bool refresh) {
  if (disposed_ || IsBusy() || !controller_->CanReadPreview()) co_return;
  // An explicit refresh is skipped while the hold's loop is present; an ordinary preview reading
  // isn't turned away here.
  if (refresh && ContinuousLoopPresent()) co_return;
  // One reading at a time; checked before Sampler so that a second call makes no sampler.
  if (preview_.Read) co_return;
  SamplerPtr sampler = Sampler();
  if (!sampler) co_return;
  const core::CancellationSource cancellation;
  const core::Completion<void> done;
  // Both are stored before the first wait, so that a second call sees the reading and
  // StopReadingAsync can cancel it.
  preview_.Cancel = cancellation;
  preview_.Read = done;
  std::exception_ptr failure;
  try {
    co_await ReadForPreviewAsync(std::move(sampler), refresh, cancellation.Token());
  } catch (const core::OperationCanceled&) {
    // A cancellation asked for through this source is a normal end. One that comes from anywhere
    // else is kept as a failure.
    if (!cancellation.IsCancellationRequested()) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // The fields are cleared and the page refreshed before the completion is set, so whoever waited
  // in StopReadingAsync finds no reading left.
  preview_.Cancel.reset();
  preview_.Read.reset();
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
    // Takes a single reading; the list may come back empty, in which case there is no sample.
    auto samples = co_await FaceReadings::TakeAsync(*sampler, *clock_, 1, nullptr, cancellation);
    if (!samples.empty()) sample = std::move(samples.front());
  } else {
    sample = co_await sampler->SampleAsync(cancellation);
  }
  // A sampler may return normally although it was cancelled. Its late sample must not replace what
  // is shown.
  if (cancellation.IsCancellationRequested()) throw core::OperationCanceled();
  preview_.Sample = sample;
  // Stored even without a sample, so that UpdateDisplayedReading knows how old the controller's
  // last sample is in comparison.
  preview_.ReadAt = clock_->Now();
  if (sample) {
    controller_->ValidateCamera(*sample);
    Set(flags_.CameraFormatVerified, true, "IsCameraFormatVerified");
  }
}

// Returns once the reading has really ended, not just when its cancellation was requested.
core::Task<void> IntelligentLightingViewModel::StopReadingAsync() {
  if (preview_.Cancel) preview_.Cancel->Cancel();
  if (preview_.Read) {
    // Copied first, because ReadPreviewAsync clears the field before it completes the reading.
    const core::Completion<void> read = *preview_.Read;
    co_await read.Wait();
  }
}

// Chooses the sample to show and derives the region colours from it. While measuring with a camera
// it is the sampler's newest; otherwise it is the controller's last, unless no operation runs and
// the preview's reading is more recent.
void IntelligentLightingViewModel::UpdateDisplayedReading() {
  std::optional<FaceSample> shown = controller_->LastSample();
  // Null for a sampler that doesn't report camera data, and then the live branch below is skipped.
  const auto* camera = camera_.Sampler
                           ? dynamic_cast<const ICameraMetadataSampler*>(camera_.Sampler.get())
                           : nullptr;
  if (MeasuringNow() && source_ == FaceSource::Camera && camera != nullptr) {
    const auto latest = camera->LatestSample();
    // Empty if the camera has delivered nothing yet, so an old sample isn't shown as part of the
    // running measurement.
    shown = latest ? std::optional<FaceSample>(*latest) : std::nullopt;
  } else if (!controller_->OperationRunning() && (!shown || shown->Timestamp < preview_.ReadAt)) {
    shown = preview_.Sample;
  }
  Set(preview_.Latest, shown, "Sample");

  std::vector<util::LinearRgb> colours;
  // Without a sample the colours fall back, in this order, to the prediction of the applied
  // solution, the profile's ambient colours, or none. An unmeasured setup gets none.
  if (preview_.Latest) {
    for (const auto& region : preview_.Latest->Regions) colours.push_back(region.Mean);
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
  if (*preview_.RegionColours == lab) return;
  // Raised only after the comparison has found a difference, and before the array is replaced.
  events_.Changing.Raise(std::string("RegionColours"));
  // A new array is made instead of changing the old one, so a holder of the earlier pointer keeps
  // consistent values.
  preview_.RegionColours = std::make_shared<const std::vector<util::Lab>>(std::move(lab));
  Announce("RegionColours");
}

std::optional<CameraControlStatusSet> IntelligentLightingViewModel::CameraControls(
    const std::optional<FaceSample>& sample) const {
  // The live status of the sampler takes precedence over the one recorded in a sample, which may
  // be older.
  if (const auto* camera = camera_.Sampler
                               ? dynamic_cast<const ICameraMetadataSampler*>(camera_.Sampler.get())
                               : nullptr) {
    // A sampler that has reported nothing yet has all-unknown controls.
    if (auto status = camera->ControlStatus(); !(status == CameraControlStatusSet::None()))
      return status;
  }
  // Used when the sampler has nothing to tell; every level is optional, so each is tested before
  // the next is read.
  if (sample && sample->Camera && sample->Camera->Controls) return sample->Camera->Controls;
  return std::nullopt;
}

}  // namespace lumora::looks
