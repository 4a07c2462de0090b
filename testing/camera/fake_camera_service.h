// The app's camera as a test drives it: a list of cameras, the active one, start and stop (which
// can be made to fail), and frames the test plays in, each raised on the calling thread as the
// capture thread would. Frame times come from the clock handed in.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/looks/camera/camera_service.h"

namespace lumora::testing {

class FakeCamera final : public looks::ICamera {
 public:
  FakeCamera(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {}
  std::string Id() const override { return id_; }
  std::string Name() const override { return name_; }

 private:
  std::string id_;
  std::string name_;
};

class FakeCameraService final : public looks::ICameraService {
 public:
  FakeCameraService(const core::IClock& clock,
                    std::vector<std::shared_ptr<looks::ICamera>> cameras);

  bool IsAccessDenied() const override;
  std::shared_ptr<looks::ICamera> ActiveCamera() const override;
  bool IsActiveCameraRunning() const override;
  core::Task<std::vector<std::shared_ptr<looks::ICamera>>> GetCamerasAsync() override;
  core::Task<void> SetActiveCameraAsync(std::shared_ptr<looks::ICamera> camera) override;
  core::Task<void> StartCameraAsync() override;
  core::Task<void> StopCameraAsync() override;
  bool MatchesRecentFrame(std::optional<std::int32_t> width,
                          std::optional<std::int32_t> height) const override;

  // Switches cameras at once (as SetActiveCameraAsync does) and raises ActiveCameraChanged.
  void SelectCamera(std::shared_ptr<looks::ICamera> camera);
  void SetAccessDenied(bool denied);
  // The next start or stop fails with this message; empty clears it.
  void FailStart(std::string message);
  void FailStop(std::string message);

  // Plays one frame of the active camera: records its time and size, then raises
  // CameraFrameArrived. A camera that is not running delivers nothing (false).
  bool Deliver(const looks::NativeCameraFrame& frame);
  // A packed BGRA frame (a render or one of a recorded sequence), delivered.
  bool DeliverBgra(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> pixels);
  // A BGRA frame of one colour (blue, green, red), delivered.
  bool DeliverSolid(std::int32_t width, std::int32_t height, std::uint8_t b, std::uint8_t g,
                    std::uint8_t r);

  int StartCount() const;
  int StopCount() const;

 private:
  const core::IClock& clock_;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<looks::ICamera>> cameras_;
  std::shared_ptr<looks::ICamera> active_;
  bool running_ = false;
  bool access_denied_ = false;
  std::string start_failure_;
  std::string stop_failure_;
  int starts_ = 0;
  int stops_ = 0;
  std::optional<core::TimePoint> last_frame_at_;
  std::int32_t last_width_ = 0;
  std::int32_t last_height_ = 0;
};

}  // namespace lumora::testing
