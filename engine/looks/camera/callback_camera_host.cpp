/*
 * Passes calls and reports between the engine and the app's plain function pointers. Start stores
 * the callbacks before it calls the app, so that SetFormat, Push and Stopped find them even during
 * that call, and Stop takes them out again. The format and stopped callbacks are used up when they
 * fire, while the sink stays for further frames.
 */
#include "engine/looks/camera/callback_camera_host.h"

#include <cmath>
#include <utility>

namespace lumora::looks {

std::vector<CameraDevice> CallbackCameraHost::ParseDevices(std::string_view text) {
  std::vector<CameraDevice> devices;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The rest is cut off before the line is judged, so a skipped line cannot loop forever. A last
    // line without a newline leaves an empty rest and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto tab = line.find('\t');
    // Only the first tab splits, so a name may contain tabs: "b\tBack\tCam" gives the id "b" and
    // the name "Back\tCam". An empty name is kept, an empty id is not.
    if (tab == std::string_view::npos || tab == 0) continue;
    devices.push_back(
        CameraDevice{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return devices;
}

void CallbackCameraHost::Register(CameraHostFunctions functions) {
  std::lock_guard lock(mu_);
  functions_ = functions;
}

void CallbackCameraHost::SetDevices(std::string_view text) {
  // The list is replaced as a whole and never edited, so a caller still holding the pointer from
  // Devices keeps its old list intact.
  auto devices = std::make_shared<const std::vector<CameraDevice>>(ParseDevices(text));
  std::lock_guard lock(mu_);
  devices_ = std::move(devices);
}

std::shared_ptr<const std::vector<CameraDevice>> CallbackCameraHost::Devices() const {
  std::lock_guard lock(mu_);
  return devices_;
}

void CallbackCameraHost::SetFormat(std::string source, std::int32_t rate_numerator,
                                   std::int32_t rate_denominator) {
  Notice on_format;
  {
    std::lock_guard lock(mu_);
    format_ = ReportedCameraFormat{std::move(source), rate_numerator, rate_denominator};
    // Taken out under the lock, so two reports cannot both run it. The format is already stored,
    // so the callback may call Format and see the new values.
    on_format = std::exchange(on_format_, nullptr);
  }
  if (on_format) on_format();
}

ReportedCameraFormat CallbackCameraHost::Format() const {
  std::lock_guard lock(mu_);
  return format_;
}

bool CallbackCameraHost::Start(const std::string& camera_id, FrameSink sink, Notice on_format,
                               Notice on_stopped) {
  std::int32_t (*start)(const char*) = nullptr;
  {
    std::lock_guard lock(mu_);
    // Shared, so Push can keep the sink alive through a running call while Stop clears the field.
    // An empty sink becomes null, which is all Push has to test.
    sink_ = sink ? std::make_shared<const FrameSink>(std::move(sink)) : nullptr;
    on_format_ = std::move(on_format);
    on_stopped_ = std::move(on_stopped);
    start = functions_.Start;
    if (start == nullptr) started_ = false;
  }
  if (start == nullptr) return false;
  const bool started = start(camera_id.c_str()) == 1;
  std::lock_guard lock(mu_);
  started_ = started;
  return started;
}

void CallbackCameraHost::Stop() {
  void (*stop)(void) = nullptr;
  {
    std::lock_guard lock(mu_);
    // Cleared before the app is told, so a report sent from inside its stop function finds no
    // callback.
    started_ = false;
    sink_ = nullptr;
    on_format_ = nullptr;
    on_stopped_ = nullptr;
    stop = functions_.Stop;
  }
  if (stop != nullptr) stop();
}

void CallbackCameraHost::Stopped() {
  Notice on_stopped;
  {
    std::lock_guard lock(mu_);
    on_stopped = std::exchange(on_stopped_, nullptr);
  }
  if (on_stopped) on_stopped();
}

void CallbackCameraHost::Push(const NativeCameraFrame& frame) {
  std::shared_ptr<const FrameSink> sink;
  {
    std::lock_guard lock(mu_);
    sink = sink_;
  }
  if (sink) (*sink)(frame);
}

ICameraControlDevice* CallbackCameraHost::Controls() {
  std::lock_guard lock(mu_);
  return started_ && functions_.Read != nullptr ? this : nullptr;
}

CameraControlStatus CallbackCameraHost::Read(CameraControl control) {
  std::int32_t (*read)(std::int32_t, double*) = nullptr;
  {
    std::lock_guard lock(mu_);
    read = functions_.Read;
  }
  CameraControlStatus status;
  status.Unit = control == CameraControl::WhiteBalance ? "kelvin" : "seconds";
  if (read == nullptr) return status;
  // NaN stands for "nothing written": if the app leaves it untouched, Value stays empty.
  double value = std::nan("");
  const std::int32_t code = read(static_cast<std::int32_t>(control), &value);
  // Checked before the cast, so a code such as 9 or -1 leaves the default state. The value is
  // judged separately and may still be taken.
  if (code >= static_cast<std::int32_t>(CameraControlState::Unknown) &&
      code <= static_cast<std::int32_t>(CameraControlState::Failed)) {
    status.State = static_cast<CameraControlState>(code);
  }
  if (std::isfinite(value)) status.Value = value;
  return status;
}

bool CallbackCameraHost::SetAutomatic(CameraControl control, bool automatic) {
  std::int32_t (*set_automatic)(std::int32_t, std::int32_t) = nullptr;
  {
    std::lock_guard lock(mu_);
    set_automatic = functions_.SetAutomatic;
  }
  if (set_automatic == nullptr) return false;
  return set_automatic(static_cast<std::int32_t>(control), automatic ? 1 : 0) == 1;
}

}  // namespace lumora::looks
