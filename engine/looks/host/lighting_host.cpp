/*
 * Posts the app's calls to one owner thread, where the page, flyout and editor state are used
 * without locks. A command is matched there, handled by the host or passed to the page, and
 * usually followed by a delayed publish. Page changes arrive as property names: they schedule a
 * publish too, and two of them also drive the preview camera. A publish stores the new snapshot
 * and face input for other threads to load, then calls the app back. Camera service creation alone
 * is guarded by a mutex, since callers may come from different threads.
 */
#include "engine/looks/host/lighting_host.h"

#include <boost/asio/use_future.hpp>
#include <future>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/looks/camera/face_finder.h"

namespace lumora::looks {
namespace {

// The innermost failure's message: the models wrap what went wrong.
std::string InnerWhat(const std::exception& e) {
  // Throws only when the exception carries a nested one, and goes one level down. Without a nested
  // one, or with one that is no std::exception, the outer message is returned.
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    return inner.what();
  } catch (...) {
  }
  return e.what();
}

// A negative rate becomes none, since the cast would turn -1 into 4294967295; 0 is passed on.
std::optional<std::uint32_t> Rate(std::optional<std::int32_t> value) {
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

void LogUnknown(const std::string& word) {
  core::AppLog::Warning("lighting", "Unknown Intelligent lighting command '" + word + "'.");
}

}  // namespace

LightingHost& LightingHost::Start(Options options) { return *new LightingHost(std::move(options)); }

LightingHost& LightingHost::Start(core::IClock& clock, PageFactory page_factory) {
  return Start(Options{.Clock = clock, .Page = std::move(page_factory)});
}

// Members are initialised in declaration order, so owner_ must stay declared before the two
// executors that fall back to it. The snapshot starts as an empty text, not as a null pointer.
LightingHost::LightingHost(Options options)
    : clock_(options.Clock),
      page_factory_(std::move(options.Page)),
      owner_(OwnerThread::Start(kThreadName)),
      camera_executor_(options.CameraExecutor ? options.CameraExecutor : owner_.GetExecutor()),
      measure_executor_(options.MeasureExecutor ? options.MeasureExecutor : owner_.GetExecutor()),
      camera_choice_(std::move(options.CameraChoice)),
      detector_factory_(options.Detector ? std::move(options.Detector)
                                         : EmbeddedSession("face_detection_yunet.onnx")),
      landmarks_factory_(options.Landmarks ? std::move(options.Landmarks)
                                           : EmbeddedSession("facelandmark.onnx")),
      snapshot_(std::make_shared<const std::string>()) {}

// The lock is held through creation, so two first callers cannot build two services over the same
// camera host. The member is assigned only on success.
std::shared_ptr<NativeCameraService> LightingHost::Cameras() {
  std::lock_guard lock(cameras_mu_);
  if (!cameras_) cameras_ = CreateCameras();
  return cameras_;
}

// Runs with cameras_mu_ held, and std::mutex is not recursive, so nothing here may call Cameras()
// directly. The retry calls it later, from posted work.
std::shared_ptr<NativeCameraService> LightingHost::CreateCameras() {
  auto cameras =
      NativeCameraService::Create(camera_host_, clock_, camera_executor_, camera_choice_);
  // Raised where the loss was found, usually the app's camera queue.
  camera_lost_ = cameras->CameraLost.Subscribe([this] {
    owner_.Post([this] { Run("start the lost camera again", RetryLostCameraAsync()); });
  });
  return cameras;
}

void LightingHost::SetCameraDevices(std::string_view text) {
  camera_host_->SetDevices(text);
  owner_.Post([this] {
    // The list is reloaded only while the flyout is open or the preview is on; otherwise the host
    // just keeps the new devices.
    if (page_ && (flyout_open_ || page_->IsCameraPreviewOn())) {
      Run("refresh the camera list", page_->LoadCamerasAsync());
    }
  });
}

std::shared_ptr<CameraFaceSampler> LightingHost::CreateSampler() {
  const auto cameras = Cameras();
  if (!cameras->ActiveCamera()) return nullptr;
  std::shared_ptr<OnnxYuNetModel> detection;
  try {
    // Kept across samplers, and also when a later step here fails. The landmark session, in
    // contrast, is made anew for each sampler.
    if (!detector_) detector_ = std::make_shared<DetectorSessionHolder>(detector_factory_);
    detection = std::make_shared<OnnxYuNetModel>(detector_);
    auto landmarks = std::make_shared<OnnxLandmarkModel>(landmarks_factory_());
    auto finder = std::make_shared<YuNetFaceFinder>(detection);
    // The format callback holds the camera host itself rather than this object, and asks for the
    // format on each call, so it reports the current one.
    const std::shared_ptr<CallbackCameraHost> host = camera_host_;
    CameraSamplerServices services{
        .Clock = clock_, .MeasureExecutor = measure_executor_, .Format = [host] {
          const ReportedCameraFormat reported = host->Format();
          return CameraFormat{.SourceFormat = reported.Source,
                              .FrameRateNumerator = Rate(reported.RateNumerator),
                              .FrameRateDenominator = Rate(reported.RateDenominator)};
        }};
    auto sampler = std::make_shared<CameraFaceSampler>(
        *cameras, std::make_shared<NativeCameraControls>(camera_host_), std::move(landmarks),
        std::move(finder), std::move(services));
    // The sampler's camera start is its own, whether or not the preview started it first.
    sampler->FrameSource().SetStopCameraOnDispose(true);
    return sampler;
  } catch (const std::exception& e) {
    core::AppLog::Warning("landmarks", "No camera face sampler: " + InnerWhat(e));
    detection.reset();
    return nullptr;
  }
}

// Returns a copy, so a publish on the owner thread cannot change the text the caller holds.
std::string LightingHost::SnapshotText() const {
  const auto text = snapshot_.Load();
  return text ? *text : std::string();
}

void LightingHost::Open() {
  owner_.Post([this] {
    EnsurePage();
    if (page_) {
      page_->PageLoaded();
      // Readings are refreshed here only for a source other than the camera; the camera's are
      // refreshed once the preview's first frame has come.
      if (!page_->IsCameraSource()) Run("refresh readings", page_->RefreshReadingsAsync());
    }
    SchedulePublish();
  });
}

void LightingHost::Close() {
  owner_.Post([this] {
    if (page_) page_->Close();
  });
}

void LightingHost::Command(std::string word, std::string text, double number) {
  owner_.Post([this, word = std::move(word), text = std::move(text), number] {
    const auto matched = MatchLightingWord(word);
    // Only these two words build the page. Without a page, any other word except
    // CameraAccessDenied is dropped silently, even an unknown one.
    const bool creates = matched && (matched->Word == LightingWord::FlyoutOpen ||
                                     matched->Word == LightingWord::SettingsRead);
    if (creates) EnsurePage();
    // The change reaches the page through the camera service's access event.
    if (matched && matched->Word == LightingWord::CameraAccessDenied) {
      Cameras()->SetAccessDenied(number != 0);
      return;
    }
    if (!page_) return;
    if (matched) {
      Dispatch(word, *matched, text, number);
    } else {
      LogUnknown(word);
    }
    // RefreshPreview requests no publish of its own; if it changes the page, the page's change
    // event requests one.
    if (!matched || matched->Word != LightingWord::RefreshPreview) SchedulePublish();
  });
}

// When the factory returns none, page_ stays empty and the next Open or creating command asks
// again.
void LightingHost::EnsurePage() {
  if (page_ || !page_factory_) return;
  auto page = page_factory_(*this);
  if (!page) return;
  page_changed_ =
      page->Changed().Subscribe([this](const std::string& property) { OnPageChanged(property); });
  page_ = std::move(page);
}

// Every property schedules a publish, but these two names also steer the camera, so they must
// match what the page raises.
void LightingHost::OnPageChanged(const std::string& property) {
  if (property == "IsCameraPreviewOn") UpdatePreview();
  if (property == "CameraSamplerReady") KeepPreviewCamera();
  SchedulePublish();
}

// A released face sampler stops the camera it took as its own, also while the preview stays on;
// the preview's camera then starts again with the next sampler.
void LightingHost::KeepPreviewCamera() {
  // The handler is set only after UpdatePreview has taken up the preview, so this does not start
  // the camera ahead of it.
  if (!page_ || !page_->IsCameraPreviewOn() || !preview_handler_) return;
  const auto cameras = Cameras();
  if (cameras->IsActiveCameraRunning() || cameras->IsAccessDenied()) return;
  Run("start the camera", cameras->StartCameraAsync());
}

void LightingHost::UpdatePreview() {
  if (!page_) return;
  const auto cameras = Cameras();
  if (page_->IsCameraPreviewOn()) {
    // The installed handler marks the preview as already handled, so a repeated notification
    // neither subscribes nor starts the camera twice.
    if (preview_handler_) return;
    auto handler = std::make_shared<std::atomic<bool>>(false);
    preview_handler_ = handler;
    // The first frame only: later ones are the face sampler's business.
    preview_subscription_ = cameras->CameraFrameArrived.Subscribe(
        [this, handler](ICameraService* const&, const NativeCameraFrame&) {
          // Frames can keep coming until the owner thread drops the subscription; the atomic
          // exchange lets just one of them post.
          if (handler->exchange(true)) return;
          owner_.Post([this, handler] { RefreshAfterFirstFrame(handler); });
        });
    Run("start the camera", cameras->StartCameraAsync());
    return;
  }
  preview_subscription_.Reset();
  preview_handler_.reset();
  // A ready sampler is using the camera; it stops it when it is released.
  if (page_->CameraSamplerReady() != true) Run("stop the camera", cameras->StopCameraAsync());
}

void LightingHost::RefreshAfterFirstFrame(const std::shared_ptr<std::atomic<bool>>& handler) {
  // If the preview went off and on again meanwhile, this call carries the old mark and must not
  // drop the new preview's subscription.
  if (handler == preview_handler_) preview_subscription_.Reset();
  if (!page_ || !page_->IsCameraPreviewOn() || page_->CameraSamplerReady() == false) return;
  if (flyout_presented_) {
    Run("refresh readings", page_->RefreshPreviewAsync());
  } else {
    Run("refresh readings", page_->RefreshReadingsAsync());
  }
}

core::Task<void> LightingHost::RetryLostCameraAsync() {
  // One retry loop at a time; a loss reported during it is covered by the running loop.
  if (retrying_camera_) co_return;
  retrying_camera_ = true;
  // The destructor clears the flag on every way out, including a start that throws. Left set, it
  // would make later losses go unanswered.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{retrying_camera_};
  const auto cameras = Cameras();
  while (page_ && page_->IsCameraPreviewOn() && !cameras->IsActiveCameraRunning() &&
         !cameras->IsAccessDenied()) {
    // The delay is asked for anew each round: a retry delay of 1000 ms gives a wait of 1250 ms.
    co_await core::Delay(clock_, cameras->RetryDelay() + kLostCameraMargin);
    // Other owner-thread work runs during the wait, so the page and preview are checked again;
    // continue leads to the loop condition, which then ends the loop.
    if (!page_ || !page_->IsCameraPreviewOn()) continue;
    co_await cameras->StartCameraAsync();
  }
}

void LightingHost::Dispatch(const std::string& raw, const MatchedWord& word,
                            const std::string& text, double number) {
  // A case that breaks also passes its word on to the page below; one that returns is finished
  // here. The raw word serves only for logging.
  switch (word.Word) {
    case LightingWord::FlyoutOpen:
      flyout_open_ = true;
      break;
    case LightingWord::FlyoutPreview:
      if (!flyout_open_) {
        LogUnknown(raw);
        return;
      }
      flyout_presented_ = number != 0;
      break;
    case LightingWord::FlyoutClose:
      flyout_open_ = false;
      flyout_presented_ = false;
      disc_width_ = 0;
      disc_height_ = 0;
      // Cancels the edits in progress before the region is cleared; the page then still receives
      // the close word itself.
      CloseEditor();
      page_->SelectRegion(std::nullopt);
      break;
    case LightingWord::FlyoutSize:
      // A text or height that does not parse to a valid area leaves the previous size in place.
      if (const auto area = ParseDiscArea(text, number)) {
        disc_width_ = area->first;
        disc_height_ = area->second;
      }
      return;
    case LightingWord::CancelPresetApply:
      if (!flyout_presented_) {
        LogUnknown(raw);
        return;
      }
      break;
    case LightingWord::SelectRegion:
      SelectRegion(text, number);
      return;
    case LightingWord::CloseRegion:
      // An empty text closes whichever editor is open. With light "a" in the editor, a close for
      // "b" is ignored, and so is a named close when no light is set.
      if (!text.empty() && text != editor_light_id_) return;
      page_->SelectRegion(std::nullopt);
      CloseEditor();
      return;
    case LightingWord::CloseLight:
      // Ends the edits and forgets the light, but leaves the page's region selected.
      CloseEditor();
      return;
    default:
      break;
  }
  PageWord command{.Word = word,
                   .Text = text,
                   .Number = number,
                   .FlyoutPresented = flyout_presented_,
                   .EditorToken = {}};
  const bool edits = IsLightEdit(word.Word) || word.Word == LightingWord::RegionIntensity ||
                     word.Word == LightingWord::RegionTone ||
                     word.Word == LightingWord::RegionColour;
  // Only edits carry the editor's token, so closing the editor cancels them and leaves other
  // commands, such as applying a preset, untouched.
  if (edits) command.EditorToken = EditorToken();
  if (!page_->Command(command)) LogUnknown(raw);
}

void LightingHost::SelectRegion(const std::string& text, double number) {
  const auto region = RegionFromNumber(number);
  std::optional<std::string> id = text.empty() ? std::nullopt : std::optional<std::string>(text);
  // Choosing the same region and light again keeps running edits; a change of either cancels them.
  // This must come before the new id is stored, because CloseEditor clears editor_light_id_.
  if (region != page_->SelectedRegion() || id != editor_light_id_) CloseEditor();
  editor_light_id_ = std::move(id);
  page_->SelectRegion(region);
}

// Edits share one source until CloseEditor; the first edit after that makes a new one.
core::CancellationToken LightingHost::EditorToken() {
  if (!editor_) editor_.emplace();
  return editor_->Token();
}

void LightingHost::CloseEditor() {
  editor_light_id_.reset();
  if (editor_) {
    // The cancelled source is also dropped, since its tokens would cancel later edits from the
    // start.
    editor_->Cancel();
    editor_.reset();
  }
}

void LightingHost::SchedulePublish() {
  if (publish_scheduled_) return;
  publish_scheduled_ = true;
  // The delay counts from the first request; later ones during it ride along.
  core::SpawnDetached(
      owner_.GetExecutor(),
      [](LightingHost* self) -> core::Task<void> {
        co_await core::Delay(self->clock_, kPublishDelay);
        // Cleared before publishing, so a change raised during the publish schedules another
        // instead of being lost.
        self->publish_scheduled_ = false;
        self->Publish();
      }(this),
      "Intelligent lighting publish");
}

void LightingHost::Publish() {
  if (!page_) return;
  const std::int64_t revision = ++revision_;
  const SnapshotArgs args{.Revision = revision,
                          .FlyoutReady = flyout_open_,
                          .RegionEditorId = editor_light_id_,
                          .DiscAreaWidth = disc_width_,
                          .DiscAreaHeight = disc_height_};
  // Snapshot and face input are both stored before the callback, so an app that reads them from
  // within it gets the new ones.
  snapshot_.Store(
      std::make_shared<const std::string>(WriteLightingSnapshot(page_->Snapshot(args))));
  face_input_.Store(page_->FaceInput());
  // Loaded once, so the null check and the call use the same pointer even if another thread
  // replaces the callback in between.
  if (const ChangedCallback callback = changed_.load()) callback();
}

void LightingHost::ApplyToPage(FaceOrbit::Action action) {
  owner_.Post([this, action = std::move(action)] {
    if (!page_) return;
    // The target is looked up when the action runs, so no pointer into the page is held while the
    // work waits.
    if (IFaceViewTarget* target = page_->FaceTarget()) action(*target);
  });
}

void LightingHost::Run(std::string description, core::Task<void> task) {
  core::Spawn(owner_.GetExecutor(), std::move(task),
              [description = std::move(description)](std::exception_ptr error) {
                // Cancellation is a normal ending, for instance when the editor closes, and is not
                // logged as a failure.
                if (!error || core::IsCancellation(error)) return;
                core::AppLog::Error("lighting",
                                    "Could not " + description + ": " +
                                        core::ExceptionMessage(error, "unknown failure"));
              });
}

std::optional<std::string> LightingHost::AppliedLookName() {
  std::optional<std::string> name;
  // Send returns only after the lambda has run, which is what allows it to write to a local by
  // reference; a Post here would leave the reference dangling.
  owner_.Send([this, &name] {
    if (page_) name = page_->AppliedLookName();
  });
  return name;
}

void LightingHost::Shutdown(std::chrono::milliseconds limit) {
  core::Completion<> stopped = owner_.InvokeAsync([this]() -> core::Task<void> {
    if (page_) co_await page_->CancelAsync();
  });
  // Turns the completion into a std::future, which can be waited for with a time limit. The owner
  // thread must be free to run the cancellation, so a call from that thread would only use up the
  // limit.
  std::future<void> done =
      core::Spawn(owner_.GetExecutor(), stopped.Wait(), boost::asio::use_future);
  // After a timeout the cancellation goes on unobserved; a future of this kind does not block when
  // destroyed.
  if (done.wait_for(limit) != std::future_status::ready) {
    core::AppLog::Warning("lighting", "Intelligent lighting did not stop before the quit timeout.");
    return;
  }
  // Rethrows a failure of the cancellation to the caller.
  done.get();
}

}  // namespace lumora::looks
