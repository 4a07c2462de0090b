/*
 * Runs one capture at a time through the host and turns its callbacks into service state, log
 * lines and events. StartNow gives each attempt a new generation number; the format and stopped
 * callbacks carry it, so a late report from an earlier attempt is dropped. Two mutexes split the
 * state: mu_ guards the choice, the running flags and the back-off, preview_mu_ the preview copy.
 * They are never held together, and events are raised with neither held, so a handler may call
 * back into the service.
 */
#include "engine/looks/camera/native_camera_service.h"

#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstring>
#include <utility>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/app_log.h"

namespace lumora::looks {

namespace {

constexpr std::string_view kCategory = "camera";

class NativeCamera final : public ICamera {
 public:
  explicit NativeCamera(CameraDevice device) : device_(std::move(device)) {}
  std::string Id() const override { return device_.Id; }
  std::string Name() const override { return device_.Name; }

 private:
  CameraDevice device_;
};

// Keeps the host alive for as long as the hold that reads and sets through it.
class HostHold final : public ICameraControlHold {
 public:
  HostHold(std::shared_ptr<CallbackCameraHost> host, ICameraControlDevice& device)
      : host_(std::move(host)), hold_(CameraControlHold::Hold(device)) {}
  core::Task<void> DisposeAsync() override { return hold_->DisposeAsync(); }

 private:
  // Declared before hold_ and so destroyed after it: the device that the hold refers to comes from
  // this host.
  std::shared_ptr<CallbackCameraHost> host_;
  std::shared_ptr<CameraControlHold> hold_;
};

}  // namespace

// The private constructor rules out make_shared. The service must be owned by a shared_ptr,
// because shared_from_this and weak_from_this depend on it.
std::shared_ptr<NativeCameraService> NativeCameraService::Create(
    std::shared_ptr<CallbackCameraHost> host, const core::IClock& clock, core::Executor executor,
    CameraChoiceStore choice) {
  return std::shared_ptr<NativeCameraService>(
      new NativeCameraService(std::move(host), clock, std::move(executor), std::move(choice)));
}

// retry_delay_ tests the member host_, since the parameter has been moved from by then. This
// relies on the declaration order in the class: host_ before retry_delay_, and strand_ before
// scope_.
NativeCameraService::NativeCameraService(std::shared_ptr<CallbackCameraHost> host,
                                         const core::IClock& clock, core::Executor executor,
                                         CameraChoiceStore choice)
    : host_(std::move(host)),
      clock_(clock),
      strand_(boost::asio::make_strand(executor)),
      choice_(std::move(choice)),
      retry_delay_(host_ ? std::chrono::seconds(2) : std::chrono::seconds(10)),
      scope_(strand_) {}

NativeCameraService::~NativeCameraService() = default;

core::Task<void> NativeCameraService::DisposeAsync() { co_await scope_.DisposeAsync(); }

bool NativeCameraService::IsAccessDenied() const {
  std::lock_guard lock(mu_);
  return access_denied_;
}

// Needs mu_ held. The first choice is cached in active_ and stays until SetActiveCameraAsync
// replaces it, even if the device list changes. An empty list is not cached, so a camera that
// turns up later is found by the next call.
std::shared_ptr<ICamera> NativeCameraService::ChooseLocked() const {
  if (active_ || !host_) return active_;
  const auto devices = host_->Devices();
  if (devices->empty()) return nullptr;
  // Load runs under mu_, so it must not call a method of this service that takes the lock.
  const std::string saved = choice_.Load ? choice_.Load() : std::string();
  const CameraDevice* chosen = nullptr;
  for (const auto& device : *devices) {
    if (!saved.empty() && device.Id == saved) {
      chosen = &device;
      break;
    }
  }
  // Reached with chosen set when the saved id was found; the loop then changes nothing. With
  // devices a, Kivo, b and nothing saved it picks Kivo; with a, b and the saved id "gone" the
  // fallback below picks a.
  for (const auto& device : *devices) {
    if (chosen == nullptr && device.Id == "Kivo") chosen = &device;
  }
  if (chosen == nullptr) chosen = &devices->front();
  active_ = std::make_shared<NativeCamera>(*chosen);
  return active_;
}

std::shared_ptr<ICamera> NativeCameraService::ActiveCamera() const {
  std::lock_guard lock(mu_);
  return ChooseLocked();
}

bool NativeCameraService::IsActiveCameraRunning() const {
  std::lock_guard lock(mu_);
  return running_;
}

core::Task<std::vector<std::shared_ptr<ICamera>>> NativeCameraService::GetCamerasAsync() {
  std::vector<std::shared_ptr<ICamera>> cameras;
  if (host_) {
    for (const auto& device : *host_->Devices()) {
      cameras.push_back(std::make_shared<NativeCamera>(device));
    }
  }
  co_return cameras;
}

// Passing null clears the choice but leaves the saved id alone, so the next ChooseLocked may pick
// the remembered camera again.
core::Task<void> NativeCameraService::SetActiveCameraAsync(std::shared_ptr<ICamera> camera) {
  if (IsActiveCameraRunning()) co_await StopCameraAsync();
  std::shared_ptr<ICamera> fresh =
      camera ? std::make_shared<NativeCamera>(CameraDevice{camera->Id(), camera->Name()}) : nullptr;
  {
    std::lock_guard lock(mu_);
    active_ = fresh;
  }
  if (fresh && choice_.Save) choice_.Save(fresh->Id());
  ActiveCameraChanged.Raise();
}

core::Task<void> NativeCameraService::StartCameraAsync() {
  // The strand keeps StartNow and StopNow from overlapping, and the captured shared_ptr keeps the
  // service alive until the work has run.
  co_await core::RunOn(strand_, [self = shared_from_this()] { self->StartNow(); });
}

core::Task<void> NativeCameraService::StopCameraAsync() {
  co_await core::RunOn(strand_, [self = shared_from_this()] { self->StopNow(); });
}

void NativeCameraService::StartNow() {
  std::shared_ptr<ICamera> camera;
  std::uint32_t generation = 0;
  {
    std::lock_guard lock(mu_);
    camera = ChooseLocked();
    if (!camera || running_ || access_denied_ || !host_) return;
    // The back-off applies only to the camera that failed; another one may start at once. With a 2
    // s delay, a retry after 1.999 s returns here and one after 2 s goes on.
    if (last_failed_id_ == camera->Id() && clock_.Now() - last_failure_ < retry_delay_) return;
    // Raised only after every refusal above, so a start request that does nothing leaves the
    // running capture's callbacks valid.
    generation = ++generation_;
    has_frame_ = false;
    last_frame_ = {};
    last_width_ = last_height_ = 0;
    format_seen_ = false;
    format_seen_at_ = {};
    starting_ = true;
    stopped_while_starting_ = false;
  }
  // Weak, so that callbacks kept by the host neither extend the service's life nor touch it after
  // its end.
  const std::weak_ptr<NativeCameraService> weak = weak_from_this();
  const std::string id = camera->Id();
  // mu_ must be free here: the app may report a format, a frame or a stop on this thread before
  // Start returns, and those handlers lock it. Frames that arrive this early are dropped, because
  // running_ is still false.
  const bool accepted = host_->Start(
      id,
      [weak](const NativeCameraFrame& frame) {
        if (auto self = weak.lock()) self->Deliver(frame);
      },
      [weak, generation] {
        if (auto self = weak.lock()) self->FormatSeen(generation);
      },
      [weak, id, generation] {
        if (auto self = weak.lock()) self->Lost(id, generation, false);
      });
  bool lost_at_once = false;
  {
    std::lock_guard lock(mu_);
    starting_ = false;
    if (generation != generation_) return;
    // A "stopped" report from inside the app's start function: the camera is lost already.
    lost_at_once = accepted && stopped_while_starting_;
    running_ = accepted && !lost_at_once;
    if (running_) {
      last_failed_id_.reset();
      last_failure_ = {};
    } else {
      // Both a refusal and an instant loss start the back-off.
      last_failed_id_ = id;
      last_failure_ = clock_.Now();
    }
  }
  // Lost only noted the report during the start call, so the loss is announced here. A start that
  // was refused as well counts as a plain refusal, with no CameraLost and no Stop.
  if (lost_at_once) {
    ReportLost();
    host_->Stop();
    return;
  }
  core::AppLog::Info(kCategory,
                     (accepted ? "Started " : "Could not start ") + camera->Name() + ".");
}

void NativeCameraService::StopNow() {
  {
    std::lock_guard lock(mu_);
    if (!running_) return;
    // Cleared before the host is told, so frames that arrive during the stop are dropped and a
    // stopped report is not taken for a loss.
    running_ = false;
  }
  host_->Stop();
  core::AppLog::Info(kCategory, "Stopped the camera.");
}

void NativeCameraService::FormatSeen(std::uint32_t generation) {
  {
    std::lock_guard lock(mu_);
    if (generation != generation_) return;
    format_seen_ = true;
    // Gives the stall test a starting point while no frame has come yet.
    format_seen_at_ = clock_.Now();
  }
  const ReportedCameraFormat format = host_->Format();
  const auto number = [](const std::optional<std::int32_t>& n) {
    return n ? std::to_string(*n) : std::string("?");
  };
  core::AppLog::Info(kCategory, "The camera delivers " + format.Source.value_or("?") + " at " +
                                    number(format.RateNumerator) + "/" +
                                    number(format.RateDenominator) + " frames per second.");
}

// Serves both the app's stopped report and, with stall_test, a forced recovery. Only the caller
// that finds running_ set gets past the check, so one capture is declared lost at most once.
void NativeCameraService::Lost(const std::string& camera_id, std::uint32_t generation,
                               bool stall_test) {
  {
    std::lock_guard lock(mu_);
    if (generation != generation_) return;
    if (!running_) {
      // The app's own report during its start function; a stall test then has nothing to test.
      if (starting_ && !stall_test) stopped_while_starting_ = true;
      return;
    }
    if (stall_test) {
      std::optional<core::TimePoint> since;
      if (has_frame_) {
        since = last_frame_;
      } else if (format_seen_) {
        since = format_seen_at_;
      }
      // A last frame 6 s old means lost, 3 s does not, and exactly 5 s does. With neither a frame
      // nor a format there is nothing to measure from, so the camera is kept.
      if (!since || clock_.Now() - *since < kStallAfter) return;
    }
    running_ = false;
    last_failed_id_ = camera_id;
    last_failure_ = clock_.Now();
  }
  // Queued, because this may be running inside the app's own callback. The task holds no
  // shared_ptr to the service, so DisposeAsync has to be awaited before the last reference goes.
  scope_.Start(StopIfStillLost(generation), "stop a lost camera");
  ReportLost();
}

void NativeCameraService::ReportLost() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(retry_delay_).count();
  core::AppLog::Warning(
      kCategory, "The camera stopped; trying it again in " + std::to_string(seconds) + " seconds.");
  CameraLost.Raise();
}

core::Task<void> NativeCameraService::StopIfStillLost(std::uint32_t generation) {
  bool stop = false;
  {
    std::lock_guard lock(mu_);
    // A newer start may have run since the loss; stopping then would end the new capture.
    stop = generation == generation_ && !running_;
  }
  // The app tears its capture down; no lock is held while it does.
  if (stop) host_->Stop();
  co_return;
}

// When the forced check declares a loss, the start below falls into the fresh back-off and does
// nothing; a call after the delay restarts the camera. If the camera is still running, the start
// is a no-op.
core::Task<void> NativeCameraService::RecoverPreviewAsync(bool force) {
  std::uint32_t generation = 0;
  std::shared_ptr<ICamera> camera;
  {
    std::lock_guard lock(mu_);
    generation = generation_;
    camera = ChooseLocked();
  }
  if (force && camera) Lost(camera->Id(), generation, true);
  co_await StartCameraAsync();
}

// Only StartNow reads this flag, so a capture already running goes on. A change in either
// direction clears the back-off.
void NativeCameraService::SetAccessDenied(bool denied) {
  {
    std::lock_guard lock(mu_);
    if (access_denied_ == denied) return;
    access_denied_ = denied;
    last_failed_id_.reset();
    last_failure_ = {};
  }
  AccessChanged.Raise();
}

bool NativeCameraService::MatchesRecentFrame(std::optional<std::int32_t> width,
                                             std::optional<std::int32_t> height) const {
  std::lock_guard lock(mu_);
  if (!running_ || !has_frame_ || clock_.Now() - last_frame_ >= kRecentFrame) return false;
  // Without a width the height is ignored. A width without a height never matches, because an
  // empty optional differs from any number.
  if (width && (*width != last_width_ || height != last_height_)) return false;
  return true;
}

std::int64_t NativeCameraService::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now().time_since_epoch())
      .count();
}

void NativeCameraService::Deliver(const NativeCameraFrame& frame) {
  {
    std::lock_guard lock(mu_);
    if (!running_) return;
    has_frame_ = true;
    last_frame_ = clock_.Now();
    last_width_ = frame.Width;
    last_height_ = frame.Height;
  }
  // The initial request time is half the int64 minimum: far enough back that no preview is kept
  // before the first CopyPreview, yet the subtraction cannot overflow as it would with the full
  // minimum.
  if (NowMs() - last_preview_request_ms_.load(std::memory_order_relaxed) < kPreviewWantedMs) {
    const std::size_t length = frame.BgraLength();
    std::lock_guard lock(preview_mu_);
    if (preview_.size() != length) preview_.assign(length, 0);
    frame.WriteBgra(preview_);
    preview_width_ = frame.Width;
    preview_height_ = frame.Height;
    ++preview_version_;
  }
  CameraFrameArrived.Raise(this, frame);
}

std::int64_t NativeCameraService::CopyPreview(std::int64_t last_version, std::uint8_t* buffer,
                                              std::int32_t capacity, std::int32_t* width,
                                              std::int32_t* height) {
  // Stamped even when nothing is copied, since this request is what makes Deliver keep the
  // following frames.
  last_preview_request_ms_.store(NowMs(), std::memory_order_relaxed);
  if (buffer == nullptr) capacity = 0;
  std::lock_guard lock(preview_mu_);
  // Written before the capacity check, so a caller whose buffer is too small learns the size it
  // needs.
  if (width != nullptr) *width = preview_width_;
  if (height != nullptr) *height = preview_height_;
  // Any differing version counts as new, so passing 0 fetches the current preview again. A
  // negative capacity must be caught before the cast, which would turn it into a huge size.
  if (last_version == preview_version_ || preview_.empty() || capacity < 0 ||
      static_cast<std::size_t>(capacity) < preview_.size()) {
    return last_version;
  }
  std::memcpy(buffer, preview_.data(), preview_.size());
  return preview_version_;
}

NativeCameraControls::NativeCameraControls(std::shared_ptr<CallbackCameraHost> host)
    : host_(std::move(host)) {}

CameraControlStatusSet NativeCameraControls::Inspect() {
  ICameraControlDevice* device = host_ ? host_->Controls() : nullptr;
  if (device == nullptr) return CameraControlStatusSet::None();
  return CameraControlHold::Inspect(*device);
}

core::Task<std::shared_ptr<ICameraControlHold>> NativeCameraControls::HoldAsync(
    core::CancellationToken cancellation) {
  // Checked before the device is touched, so a cancelled call changes no camera setting.
  cancellation.ThrowIfCancellationRequested();
  ICameraControlDevice* device = host_ ? host_->Controls() : nullptr;
  if (device == nullptr) co_return NoHold::Instance();
  co_return std::make_shared<HostHold>(host_, *device);
}

}  // namespace lumora::looks
