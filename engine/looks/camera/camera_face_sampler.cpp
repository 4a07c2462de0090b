/*
 * Turns camera frames into face samples, one request at a time. A sample request takes the gate,
 * puts a pending request to the frame source, and the capture thread answers it with a copy of the
 * next frame. The gate's lease then moves into a measuring task, which tracks the face, fills the
 * sample and gives the lease back. Locking, unlocking and disposal go through the same gate, so
 * they wait for a running measurement. The last sample, metadata and control status are kept apart
 * from the gate for readers on other threads.
 */
#include "engine/looks/camera/camera_face_sampler.h"

#include <fmt/format.h>

#include <boost/asio/this_coro.hpp>
#include <exception>
#include <random>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"
#include "engine/telemetry/sentry_integration.h"

namespace lumora::looks {
namespace {

constexpr char kCategory[] = "landmarks";

// Two null cameras do not count as the same, so a source made without a camera answers none.
// Different objects with equal ids do, which lets a camera be recognised after its object was
// replaced.
bool SameCamera(const std::shared_ptr<ICamera>& a, const std::shared_ptr<ICamera>& b) {
  return a != nullptr && b != nullptr && (a == b || a->Id() == b->Id());
}

// Two 64-bit numbers of 16 hex digits each, zero-padded, so the id is 32 characters long.
std::string NewSubjectId() {
  std::random_device device;
  std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
  return fmt::format("{:016x}{:016x}", random(), random());
}

}  // namespace

// Shared with the frame handler, which may still run once after the subscription is gone.
struct CameraFrameSource::Core {
  Core(std::shared_ptr<ICamera> camera, core::IClock& clock)
      : camera(std::move(camera)), clock(clock) {}

  const std::shared_ptr<ICamera> camera;
  core::IClock& clock;
  // Guards the members below it. The service is not called while it is held.
  std::mutex mu;
  // At most one open request; empty means that arriving frames are dropped.
  std::optional<core::Completion<std::optional<CameraBitmap>>> pending;
  // Reused from frame to frame. The sampler's gate keeps a new frame from being requested while a
  // measurement still reads the last one.
  std::shared_ptr<std::vector<std::uint8_t>> buffer;
  bool stop_on_dispose = false;
  bool disposed = false;

  void OnFrame(ICameraService* sender, const NativeCameraFrame& frame);
};

// The camera active now is the one this source serves for its whole life; after a switch it
// answers none.
CameraFrameSource::CameraFrameSource(ICameraService& cameras, core::IClock& clock)
    : cameras_(cameras),
      camera_(cameras.ActiveCamera()),
      core_(std::make_shared<Core>(camera_, clock)) {
  // A camera found switched off is switched off again on disposal, while one that was already
  // running is left running.
  core_->stop_on_dispose = !cameras.IsActiveCameraRunning();
}

CameraFrameSource::~CameraFrameSource() = default;

bool CameraFrameSource::StopCameraOnDispose() const {
  std::lock_guard lock(core_->mu);
  return core_->stop_on_dispose;
}

void CameraFrameSource::SetStopCameraOnDispose(bool stop) {
  std::lock_guard lock(core_->mu);
  core_->stop_on_dispose = stop;
}

core::Task<std::optional<CameraBitmap>> CameraFrameSource::NextAsync(
    core::CancellationToken cancellation) {
  if (!SameCamera(cameras_.ActiveCamera(), camera_)) co_return std::nullopt;
  if (!subscription_.Active()) {
    // The source may be gone while a raise that found the handler still runs.
    std::weak_ptr<Core> weak = core_;
    // Subscribed on the first request and kept for later ones, until DisposeAsync resets it.
    subscription_ = cameras_.CameraFrameArrived.Subscribe(
        [weak](ICameraService* sender, const NativeCameraFrame& frame) {
          if (auto core = weak.lock()) core->OnFrame(sender, frame);
        });
  }
  if (!cameras_.IsActiveCameraRunning()) {
    // The start goes on when the caller stops waiting; it touches only the service.
    core::Completion<> started;
    const auto executor = co_await boost::asio::this_coro::executor;
    // The callback holds its own copy of the completion, so it can still report after this
    // coroutine was canceled and its frame is gone. A failed start is thrown to the waiting
    // caller.
    core::Spawn(executor, cameras_.StartCameraAsync(), [started](std::exception_ptr error) {
      if (error) {
        started.TrySetException(error);
      } else {
        started.TrySetResult();
      }
    });
    co_await started.Wait(cancellation);
  }
  // Asked again because the camera may have changed while the start was awaited, and asked before
  // the lock because it calls the service.
  const bool same = SameCamera(cameras_.ActiveCamera(), camera_);
  core::Completion<std::optional<CameraBitmap>> request;
  {
    std::lock_guard lock(core_->mu);
    // DisposeAsync sets the flag and takes the open request under this lock. A request added after
    // that would have nobody to answer it.
    if (!same || core_->disposed) co_return std::nullopt;
    // A request left by a canceled call is joined here. If a frame came in between, that request
    // was already taken and its picture is lost, so a new one is opened.
    if (!core_->pending) core_->pending.emplace();
    // Copied under the lock, as the capture thread may empty the slot as soon as the lock is free.
    request = *core_->pending;
  }
  co_return co_await request.Wait(cancellation);
}

void CameraFrameSource::OnCameraFrameArrived(ICameraService* sender,
                                             const NativeCameraFrame& frame) {
  core_->OnFrame(sender, frame);
}

// Runs on the capture thread: takes the open request, copies the frame if it comes from the right
// camera, and answers once the lock is released. A frame of another camera answers none, so the
// caller is not left waiting.
void CameraFrameSource::Core::OnFrame(ICameraService* sender, const NativeCameraFrame& frame) {
  Core& core = *this;
  // Asked before the lock: no lock is held while calling the service.
  const bool same = sender != nullptr && SameCamera(sender->ActiveCamera(), core.camera);
  std::optional<core::Completion<std::optional<CameraBitmap>>> request;
  std::optional<CameraBitmap> bitmap;
  std::exception_ptr failure;
  {
    std::lock_guard lock(core.mu);
    if (!core.pending) return;
    // Taking the request out means one frame answers it; the next frame finds the slot empty and
    // returns without copying.
    request = std::exchange(core.pending, std::nullopt);
    if (same) {
      try {
        // Copied under the lock, so DisposeAsync cannot drop the buffer halfway. An exception goes
        // to the waiting caller instead of into the capture thread.
        bitmap = frame.CopyBgra8(core.buffer, core.clock);
      } catch (...) {
        failure = std::current_exception();
      }
    }
  }
  if (failure) {
    request->TrySetException(failure);
  } else {
    request->TrySetResult(std::move(bitmap));
  }
}

// Unsubscribes first, then closes the shared state, then stops the camera if this source is to do
// so. A handler still running after that finds no request and leaves.
core::Task<void> CameraFrameSource::DisposeAsync() {
  subscription_.Reset();
  std::optional<core::Completion<std::optional<CameraBitmap>>> request;
  bool stop = false;
  {
    std::lock_guard lock(core_->mu);
    core_->disposed = true;
    request = std::exchange(core_->pending, std::nullopt);
    core_->buffer.reset();
    stop = core_->stop_on_dispose;
  }
  // Wakes a caller still waiting for a frame, with none as its answer.
  if (request) request->TrySetResult(std::nullopt);
  // After a switch, the active camera is not the one this source was made for, so it is left
  // alone.
  if (!stop || !SameCamera(cameras_.ActiveCamera(), camera_)) co_return;
  // Cleared before the stop, so a second disposal does not stop a camera that somebody else has
  // started since.
  SetStopCameraOnDispose(false);
  std::string failure;
  try {
    co_await cameras_.StopCameraAsync();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) core::AppLog::Warning(kCategory, "Stopping the camera failed: " + failure);
}

CameraFaceSampler::CameraFaceSampler(ICameraService& cameras,
                                     std::shared_ptr<ICameraControls> controls,
                                     std::shared_ptr<ILandmarkModel> model,
                                     std::shared_ptr<IFaceFinder> finder,
                                     CameraSamplerServices services)
    : cameras_(cameras),
      controls_(std::move(controls)),
      model_(std::move(model)),
      finder_(std::move(finder)),
      clock_(services.Clock),
      measure_executor_(std::move(services.MeasureExecutor)),
      format_(std::move(services.Format)),
      subject_id_(NewSubjectId()),
      camera_(cameras.ActiveCamera()),
      frames_(cameras, services.Clock),
      history_(services.Clock),
      tracker_(std::make_unique<LandmarkTracker>(model_, finder_, history_, subject_id_,
                                                 services.Clock)),
      scope_(measure_executor_),
      control_status_(CameraControlStatusSet::None()) {
  if (controls_ == nullptr || model_ == nullptr || finder_ == nullptr) {
    throw std::invalid_argument("The camera face sampler needs controls and both models.");
  }
}

CameraFaceSampler::~CameraFaceSampler() = default;

bool CameraFaceSampler::IsActiveCamera() const {
  return SameCamera(cameras_.ActiveCamera(), camera_);
}

std::shared_ptr<const FaceSample> CameraFaceSampler::LatestSample() const {
  return latest_sample_.Load();
}

std::optional<CameraSampleMetadata> CameraFaceSampler::LatestMetadata() const {
  std::lock_guard lock(status_mu_);
  return latest_metadata_;
}

CameraControlStatusSet CameraFaceSampler::ControlStatus() const {
  std::lock_guard lock(status_mu_);
  return control_status_;
}

void CameraFaceSampler::StoreStatus(const CameraControlStatusSet& status) {
  std::lock_guard lock(status_mu_);
  control_status_ = status;
}

// Without a hold the controls are just read. With a real hold they are re-read and judged against
// the held values, so a camera that slipped back to automatic shows as failed. A hold of any other
// kind, such as NoHold, has no status to give.
CameraControlStatusSet CameraFaceSampler::CurrentControlStatus() {
  if (hold_ == nullptr) return controls_->Inspect();
  if (auto real = std::dynamic_pointer_cast<CameraControlHold>(hold_)) {
    return real->RefreshStatus();
  }
  return CameraControlStatusSet::None();
}

CameraSampleMetadata CameraFaceSampler::MetadataOf(const CameraBitmap& bitmap,
                                                   const CameraControlStatusSet& controls) const {
  CameraCaptureIdentity identity;
  identity.CameraId = camera_ ? camera_->Id() : std::string();
  identity.Width = bitmap.PixelWidth();
  identity.Height = bitmap.PixelHeight();
  identity.PixelFormat = "BGRA8";
  if (format_) {
    // Asked for each frame, so a format change shows in the next metadata.
    const CameraFormat format = format_();
    identity.SourceFormat = format.SourceFormat;
    identity.FrameRateNumerator = format.FrameRateNumerator;
    identity.FrameRateDenominator = format.FrameRateDenominator;
  }
  return CameraSampleMetadata{identity, controls};
}

// Answers none when the camera changed, no frame came, the time ran out or no face was found, and
// clears the latest sample in each case. Throws when the caller cancels or the sampler is
// disposed.
core::Task<std::optional<FaceSample>> CameraFaceSampler::SampleAsync(
    core::CancellationToken cancellation) {
  auto lease = co_await gate_.AcquireAsync(cancellation);
  // Checked after the gate is taken, because disposal may have run while this call waited for it.
  if (disposed_) throw SamplerDisposedError();
  if (!IsActiveCamera()) {
    // Slows a caller that asks in a loop to about ten tries a second while its camera is away.
    co_await core::Delay(clock_, kCameraPause, cancellation);
    latest_sample_.Reset();
    co_return std::nullopt;
  }

  // Released with this frame: its timer leaves the clock when the source goes.
  const auto limit = core::CancellationSource::Linked({cancellation});
  // One limit covers both waits: if the frame takes 1.5 s to arrive, 0.5 s is left for the
  // measurement.
  limit.CancelAfter(clock_, kFrameLimit);
  std::optional<CameraBitmap> bitmap;
  bool timed_out = false;
  try {
    bitmap = co_await frames_.NextAsync(limit.Token());
  } catch (const core::OperationCanceled&) {
    // The linked token fires for the caller and for the limit alike. Only the caller's own
    // cancellation is passed on; the limit becomes an answer of none.
    if (cancellation.IsCancellationRequested()) throw;
    timed_out = true;
  }
  if (timed_out) {
    latest_sample_.Reset();
    co_return std::nullopt;
  }
  if (!bitmap) {
    co_await core::Delay(clock_, kCameraPause, cancellation);
    latest_sample_.Reset();
    co_return std::nullopt;
  }

  // Read once the frame is there and before measuring, so the sample carries the control state
  // closest to its frame.
  const CameraControlStatusSet controls = CurrentControlStatus();
  const CameraSampleMetadata metadata = MetadataOf(*bitmap, controls);
  {
    // Stored together so that both readers agree. They stay even when the measurement then finds
    // no face.
    std::lock_guard lock(status_mu_);
    control_status_ = controls;
    latest_metadata_ = metadata;
  }

  // The measurement owns the gate from here: a wait that gives up early leaves the tracker and
  // the frame's buffer to it until it has finished.
  core::Completion<std::optional<FaceSample>> done;
  // The lease moves into the task, so returning early from here does not open the gate. The task
  // gets its own bitmap handle and metadata, since it may outlive this call.
  if (!scope_.Start(measure_executor_, MeasureHeldAsync(done, *bitmap, metadata, std::move(lease)),
                    "measure a camera frame")) {
    throw SamplerDisposedError();
  }
  std::optional<FaceSample> result;
  try {
    result = co_await done.Wait(limit.Token());
  } catch (const core::OperationCanceled&) {
    if (cancellation.IsCancellationRequested()) throw;
    timed_out = true;
  }
  if (timed_out) {
    // A result that comes in later goes unused; it does not bring the latest sample back.
    latest_sample_.Reset();
    co_return std::nullopt;
  }
  // Catches a cancellation that came together with the result, before anything is stored.
  cancellation.ThrowIfCancellationRequested();
  latest_sample_.Store(result ? std::make_shared<const FaceSample>(*result) : nullptr);
  co_return result;
}

// Sets the result or the exception first and releases the gate last. Nobody need be waiting any
// more; the gate is released all the same. The arguments are taken by value because SampleAsync
// may have returned already.
core::Task<void> CameraFaceSampler::MeasureHeldAsync(
    core::Completion<std::optional<FaceSample>> done, CameraBitmap bitmap,
    CameraSampleMetadata metadata, core::AsyncGate::Lease lease) {
  try {
    done.TrySetResult(co_await MeasureAsync(std::move(bitmap), std::move(metadata)));
  } catch (...) {
    done.TrySetException(std::current_exception());
  }
  lease.Release();
}

core::Task<std::optional<FaceSample>> CameraFaceSampler::MeasureAsync(
    CameraBitmap bitmap, CameraSampleMetadata metadata) {
  const auto frame = co_await tracker_->DetectAsync(bitmap);
  if (!frame || frame->Landmarks == nullptr) co_return std::nullopt;
  const LandmarkList& landmarks = *frame->Landmarks;
  const std::int32_t width = bitmap.PixelWidth();
  const std::int32_t height = bitmap.PixelHeight();

  FaceSample sample;
  // The row length is four bytes per BGRA8 pixel with no padding: 640 pixels make 2560 bytes.
  sample.Regions =
      FaceSample::MeasureRegions(*bitmap.Bitmap(), width, height, width * 4, landmarks);
  const HeadPose pose = FaceSample::EstimateHeadPose(landmarks);
  sample.Landmarks = frame->Landmarks;
  sample.Confidence = frame->Confidence;
  sample.YawDegrees = pose.YawDegrees;
  sample.PitchDegrees = pose.PitchDegrees;
  // The frame's wall stamp as a time on the sampler's steady clock.
  sample.Timestamp = clock_.Now() - std::chrono::duration_cast<core::Duration>(clock_.WallNow() -
                                                                               frame->Timestamp);
  // Must be read before the metadata is moved into the sample below.
  sample.ExposureLocked = metadata.Controls && metadata.Controls->BothFixed();
  sample.Quality = frame->Quality;
  sample.Camera = std::move(metadata);

  const FaceSampleIssue issues = FaceSampleUsability::Assess(sample);
  // Bad geometry or poor coverage suggests that the crop missed the face, so it is not kept for
  // the next frame.
  if ((issues & (FaceSampleIssue::InvalidGeometry | FaceSampleIssue::PoorCoverage)) !=
      FaceSampleIssue::None) {
    tracker_->ClearCrop();
  }
  // Clipping alone still counts as a good sighting. Clipping with poor coverage does not, and has
  // cleared the crop above.
  if ((issues & ~FaceSampleIssue::Clipping) == FaceSampleIssue::None) {
    tracker_->RecordGoodSighting();
  }
  sample.Quality->Issues = issues;
  co_return sample;
}

// Waits for one frame, whose picture is not used, and then takes the hold. A disposed sampler, an
// existing hold or a changed camera makes it return without doing anything.
core::Task<void> CameraFaceSampler::LockExposureAsync(core::CancellationToken cancellation) {
  auto lease = co_await gate_.AcquireAsync(cancellation);
  if (disposed_ || hold_ != nullptr || !IsActiveCamera()) co_return;
  {
    // A running, delivering camera reports its controls truly; two seconds without a frame are
    // no reason not to try.
    const auto limit = core::CancellationSource::Linked({cancellation});
    limit.CancelAfter(clock_, kFrameLimit);
    try {
      co_await frames_.NextAsync(limit.Token());
    } catch (const core::OperationCanceled&) {
      if (cancellation.IsCancellationRequested()) throw;
    }
  }
  // If this throws, no hold is stored and a later call can try again.
  hold_ = co_await controls_->HoldAsync(cancellation);
  const auto real = std::dynamic_pointer_cast<CameraControlHold>(hold_);
  StoreStatus(real ? real->Status() : CameraControlStatusSet::None());
}

// Takes no cancellation, so a release that has begun is not cut short by its caller.
core::Task<void> CameraFaceSampler::UnlockExposureAsync() {
  auto lease = co_await gate_.AcquireAsync();
  if (hold_ == nullptr) co_return;
  co_await hold_->DisposeAsync();
  const auto real = std::dynamic_pointer_cast<CameraControlHold>(hold_);
  // A control that refused to go back to automatic keeps the hold alive, so the next unlock or the
  // disposal tries again. If white balance refuses, for example, hold_ stays set and a new lock
  // does nothing until a release succeeds.
  const bool kept = real != nullptr && real->NeedsRestore();
  const CameraControlStatusSet status = kept ? real->Status() : controls_->Inspect();
  if (!kept) hold_.reset();
  std::lock_guard lock(status_mu_);
  control_status_ = status;
  // The last metadata is corrected too, or it would go on showing the controls as held.
  if (latest_metadata_) latest_metadata_->Controls = status;
}

// Gives the controls back before the frame source may stop the camera, then waits for the
// measurements, then drops what they use.
core::Task<void> CameraFaceSampler::DisposeAsync() {
  auto lease = co_await gate_.AcquireAsync();
  if (disposed_) co_return;
  // Set while the gate is held, so calls queued behind this one see it as soon as they get in.
  disposed_ = true;
  std::exception_ptr failure;
  if (hold_ != nullptr) {
    const auto hold = std::exchange(hold_, nullptr);
    try {
      co_await hold->DisposeAsync();
    } catch (...) {
      // Kept for the end, so a failed restore does not stop the rest from being released.
      failure = std::current_exception();
    }
  }
  co_await frames_.DisposeAsync();
  // Measurements hand the gate back only as they end; this waits out the last one's frame.
  co_await scope_.DisposeAsync();
  // Only after the scope has ended, because a running measurement uses the tracker, and the
  // tracker was built on both models.
  tracker_.reset();
  model_.reset();
  finder_.reset();
  // Thrown once everything is released; the log line below is written only when the restore threw
  // nothing.
  if (failure) std::rethrow_exception(failure);
  core::AppLog::Info(kCategory, "Camera face sampler released.");
}

// The check is just a shortcut without the gate. Two calls at once may both start a release; the
// second finds the flag set under the gate and returns. The captured pointer keeps the sampler
// alive meanwhile, which needs an owner that is a shared_ptr.
void CameraFaceSampler::Dispose() {
  if (disposed_) return;
  auto self = shared_from_this();
  core::SpawnDetached(measure_executor_,
                      telemetry::Guarded::RunAsync("release the camera face sampler",
                                                   [self] { return self->DisposeAsync(); }),
                      "release the camera face sampler");
}

}  // namespace lumora::looks
