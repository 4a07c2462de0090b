// The engine's camera service over the app-fed camera host: the camera list and the chosen camera,
// start and stop (one at a time, on a strand of the service), frames, the lost-camera report with
// its back-off, and a recent preview copy for the app's raw preview. Start and stop decide under
// the lock, call the app with no lock held, and apply the answer only while the attempt is still
// the current one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/looks/camera/callback_camera_host.h"
#include "engine/looks/camera/camera_control_hold.h"
#include "engine/looks/camera/camera_service.h"

namespace lumora::looks {

// Where the chosen camera's id is remembered ("intelligentLighting.camera").
struct CameraChoiceStore {
  std::function<std::string()> Load;
  std::function<void(const std::string&)> Save;
};

class NativeCameraService final : public ICameraService,
                                  public std::enable_shared_from_this<NativeCameraService> {
 public:
  static constexpr const char* kCameraSetting = "intelligentLighting.camera";
  static constexpr core::Duration kStallAfter = std::chrono::seconds(5);
  static constexpr core::Duration kRecentFrame = std::chrono::seconds(1);
  static constexpr std::int64_t kPreviewWantedMs = 1000;

  // `host` may be null (no app camera: nothing starts, retries wait 10 s). The clock must outlive
  // the service; `executor` runs start, stop and the lost-camera stop on a strand.
  static std::shared_ptr<NativeCameraService> Create(std::shared_ptr<CallbackCameraHost> host,
                                                     const core::IClock& clock,
                                                     core::Executor executor,
                                                     CameraChoiceStore choice = {});
  ~NativeCameraService() override;

  bool IsAccessDenied() const override;
  std::shared_ptr<ICamera> ActiveCamera() const override;
  bool IsActiveCameraRunning() const override;
  core::Task<std::vector<std::shared_ptr<ICamera>>> GetCamerasAsync() override;
  core::Task<void> SetActiveCameraAsync(std::shared_ptr<ICamera> camera) override;
  core::Task<void> StartCameraAsync() override;
  core::Task<void> StopCameraAsync() override;
  bool MatchesRecentFrame(std::optional<std::int32_t> width,
                          std::optional<std::int32_t> height) const override;

  // With `force`, a running camera whose last frame or format is 5 s old is declared lost first.
  core::Task<void> RecoverPreviewAsync(bool force);
  bool HasRecentFrame() const { return MatchesRecentFrame(std::nullopt, std::nullopt); }
  void SetAccessDenied(bool denied);
  core::Duration RetryDelay() const { return retry_delay_; }

  // The host's frame sink, on the app's capture thread.
  void Deliver(const NativeCameraFrame& frame);
  // Writes the kept preview's size to the non-null outs and copies it into `buffer` when it is
  // newer than `last_version` and fits; answers the version now in the buffer. A null buffer has
  // no room.
  std::int64_t CopyPreview(std::int64_t last_version, std::uint8_t* buffer, std::int32_t capacity,
                           std::int32_t* width, std::int32_t* height);

  // Raised on the thread that declared the loss.
  core::Event<> CameraLost;

  // Joins the queued lost-camera stops.
  core::Task<void> DisposeAsync();

 private:
  NativeCameraService(std::shared_ptr<CallbackCameraHost> host, const core::IClock& clock,
                      core::Executor executor, CameraChoiceStore choice);

  std::shared_ptr<ICamera> ChooseLocked() const;
  void StartNow();
  void StopNow();
  void FormatSeen(std::uint32_t generation);
  void Lost(const std::string& camera_id, std::uint32_t generation, bool stall_test);
  core::Task<void> StopIfStillLost(std::uint32_t generation);
  void ReportLost();
  std::int64_t NowMs() const;

  const std::shared_ptr<CallbackCameraHost> host_;
  const core::IClock& clock_;
  const core::Executor strand_;
  const CameraChoiceStore choice_;
  const core::Duration retry_delay_;
  core::TaskScope scope_;

  mutable std::mutex mu_;
  mutable std::shared_ptr<ICamera> active_;
  bool running_ = false;
  bool starting_ = false;
  bool stopped_while_starting_ = false;
  bool access_denied_ = false;
  std::uint32_t generation_ = 0;
  std::optional<std::string> last_failed_id_;
  core::TimePoint last_failure_{};
  bool has_frame_ = false;
  core::TimePoint last_frame_{};
  std::int32_t last_width_ = 0;
  std::int32_t last_height_ = 0;
  bool format_seen_ = false;
  core::TimePoint format_seen_at_{};

  std::mutex preview_mu_;
  std::vector<std::uint8_t> preview_;
  std::int32_t preview_width_ = 0;
  std::int32_t preview_height_ = 0;
  std::int64_t preview_version_ = 0;
  std::atomic<std::int64_t> last_preview_request_ms_{std::numeric_limits<std::int64_t>::min() / 2};
};

// Exposure and white balance of the camera the host started, held through the control hold.
class NativeCameraControls final : public ICameraControls {
 public:
  explicit NativeCameraControls(std::shared_ptr<CallbackCameraHost> host);
  CameraControlStatusSet Inspect() override;
  core::Task<std::shared_ptr<ICameraControlHold>> HoldAsync(
      core::CancellationToken cancellation) override;

 private:
  std::shared_ptr<CallbackCameraHost> host_;
};

}  // namespace lumora::looks
