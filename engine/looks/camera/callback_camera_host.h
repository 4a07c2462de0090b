// The engine's side of the app's camera: the app registers its start, stop, read and
// set-automatic functions and pushes the camera list, the capture format, frames and "stopped"
// reports. One lock guards the fields; it is never held while calling the app or a callback, so
// the app may report a format or a frame from inside its start function.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/looks/camera/camera_control_hold.h"
#include "engine/looks/camera/camera_service.h"

namespace lumora::looks {

struct CameraDevice {
  std::string Id;
  std::string Name;
  friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};

// The capture format as the app last reported it.
struct ReportedCameraFormat {
  std::optional<std::string> Source{};
  std::optional<std::int32_t> RateNumerator{};
  std::optional<std::int32_t> RateDenominator{};
};

// The app's functions, as lm_camera_set_host hands them over; any may be null.
struct CameraHostFunctions {
  std::int32_t (*Start)(const char* camera_id) = nullptr;
  void (*Stop)(void) = nullptr;
  std::int32_t (*Read)(std::int32_t control, double* value) = nullptr;
  std::int32_t (*SetAutomatic)(std::int32_t control, std::int32_t automatic) = nullptr;
};

class CallbackCameraHost final : public ICameraControlDevice {
 public:
  using FrameSink = std::function<void(const NativeCameraFrame&)>;
  using Notice = std::function<void()>;

  // One "id\tname" line per camera; lines without a tab, or starting with one, are skipped.
  static std::vector<CameraDevice> ParseDevices(std::string_view text);

  void Register(CameraHostFunctions functions);
  void SetDevices(std::string_view text);
  std::shared_ptr<const std::vector<CameraDevice>> Devices() const;
  // Stores the format, then calls the pending format callback once.
  void SetFormat(std::string source, std::int32_t rate_numerator, std::int32_t rate_denominator);
  ReportedCameraFormat Format() const;

  // Stores the callbacks, then asks the app; true when it answered 1. False without a start
  // function.
  bool Start(const std::string& camera_id, FrameSink sink, Notice on_format, Notice on_stopped);
  // Drops the callbacks, so a later "stopped" report reaches nobody, then tells the app.
  void Stop();
  // The app's report that the started camera stopped: the stopped callback, once.
  void Stopped();
  // Hands the frame to the sink on the calling thread; without one it is dropped.
  void Push(const NativeCameraFrame& frame);

  // This host while a camera it started runs and the app can read controls; otherwise null.
  ICameraControlDevice* Controls();
  CameraControlStatus Read(CameraControl control) override;
  bool SetAutomatic(CameraControl control, bool automatic) override;

 private:
  mutable std::mutex mu_;
  CameraHostFunctions functions_;
  std::shared_ptr<const std::vector<CameraDevice>> devices_ =
      std::make_shared<const std::vector<CameraDevice>>();
  std::shared_ptr<const FrameSink> sink_;
  Notice on_format_;
  Notice on_stopped_;
  bool started_ = false;
  ReportedCameraFormat format_;
};

}  // namespace lumora::looks
