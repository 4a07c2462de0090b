/*
 * Stands in for the app's camera behind plain function pointers. The static functions carry no
 * context, so they find the one live object through current_, record the call and answer as the
 * test has scripted. Frames and reports go the other way, through the engine's callbacks, either
 * within a start or from a thread of their own. The scripted answers and the records are guarded
 * by mu_.
 */
#include "testing/camera/fake_app_camera.h"

#include <cmath>
#include <stdexcept>

namespace lumora::testing {

FakeAppCamera* FakeAppCamera::current_ = nullptr;

FakeAppCamera::FakeAppCamera(AppCameraEngineSide engine) : engine_(engine) {
  // When this throws, the destructor does not run, so current_ still points at the first camera.
  if (current_ != nullptr) throw std::logic_error("one fake app camera at a time");
  current_ = this;
}

FakeAppCamera::~FakeAppCamera() {
  // The pattern thread uses this object, so it must end before the members go.
  JoinPattern();
  current_ = nullptr;
}

std::int32_t FakeAppCamera::StartFunction(const char* camera_id) {
  FakeAppCamera* self = current_;
  if (self == nullptr) return 0;
  bool accept = false;
  OnStart on_start = OnStart::Nothing;
  {
    std::lock_guard lock(self->mu_);
    // Refused starts are recorded too, and a null id is kept as an empty string.
    self->starts_.emplace_back(camera_id == nullptr ? "" : camera_id);
    accept = self->accept_;
    on_start = self->on_start_;
  }
  // Reports are made before the start returns, but outside the lock, so an engine that calls stop
  // or read from its callback does not block on mu_.
  if (accept && on_start != OnStart::Nothing) {
    if (on_start == OnStart::ReportStopped) {
      if (self->engine_.Stopped != nullptr) self->engine_.Stopped();
    } else {
      if (self->engine_.Format != nullptr) self->engine_.Format("BGRA", 30, 1);
      if (on_start == OnStart::ReportFormatAndFrame && self->engine_.Frame != nullptr) {
        const auto pixels = Pattern(8, 4, 0);
        // A row is 8 pixels of 4 bytes, hence 32.
        self->engine_.Frame(pixels.data(), 8, 4, 32);
      }
    }
  }
  return accept ? 1 : 0;
}

void FakeAppCamera::StopFunction(void) {
  FakeAppCamera* self = current_;
  if (self == nullptr) return;
  std::lock_guard lock(self->mu_);
  ++self->stops_;
}

std::int32_t FakeAppCamera::ReadFunction(std::int32_t control, double* value) {
  FakeAppCamera* self = current_;
  if (self == nullptr || control < 0 || control > 1) return 0;
  std::lock_guard lock(self->mu_);
  // A scripted NaN leaves the caller's value untouched, while the state is still returned.
  if (value != nullptr && !std::isnan(self->values_[control])) *value = self->values_[control];
  return self->states_[control];
}

std::int32_t FakeAppCamera::SetAutomaticFunction(std::int32_t control, std::int32_t automatic) {
  FakeAppCamera* self = current_;
  if (self == nullptr || control < 0 || control > 1) return 0;
  std::lock_guard lock(self->mu_);
  self->set_calls_.emplace_back(control, automatic);
  if (!self->accept_holds_) return 0;
  // Stored as the control's state, so the next read shows the change. With holds refused, the call
  // is recorded but the state stays.
  self->states_[control] = automatic != 0 ? 2 : 4;
  return 1;
}

void FakeAppCamera::AcceptStarts(bool accept) {
  std::lock_guard lock(mu_);
  accept_ = accept;
}

void FakeAppCamera::SetOnStart(OnStart on_start) {
  std::lock_guard lock(mu_);
  on_start_ = on_start;
}

void FakeAppCamera::ScriptRead(std::int32_t control, std::int32_t state, double value) {
  std::lock_guard lock(mu_);
  states_[control] = state;
  values_[control] = value;
}

void FakeAppCamera::AcceptHolds(bool accept) {
  std::lock_guard lock(mu_);
  accept_holds_ = accept;
}

std::vector<std::uint8_t> FakeAppCamera::Pattern(std::int32_t width, std::int32_t height,
                                                 std::int32_t sequence) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      // Differs from frame to frame through sequence and wraps at 256. Pixel (5, 3) in frame 2 is
      // 7, 3, 6, 255.
      p[0] = static_cast<std::uint8_t>(x + sequence);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  return pixels;
}

void FakeAppCamera::PushPattern(std::int32_t width, std::int32_t height, int count) {
  // Assigning to a thread that is still joinable would end the program, so an earlier run is
  // waited for first.
  JoinPattern();
  pattern_ = std::thread([this, width, height, count] {
    for (int i = 0; i < count; ++i) {
      // The buffer lives for one pass of the loop, so the engine may use the pixels only during
      // the call.
      const auto pixels = Pattern(width, height, i);
      if (engine_.Frame != nullptr) engine_.Frame(pixels.data(), width, height, width * 4);
    }
  });
}

void FakeAppCamera::JoinPattern() {
  // Waits until all frames of the run are delivered; it must not be called from within the Frame
  // callback on that thread.
  if (pattern_.joinable()) pattern_.join();
}

void FakeAppCamera::ReportStopped() {
  if (engine_.Stopped != nullptr) engine_.Stopped();
}

std::vector<std::string> FakeAppCamera::Starts() const {
  std::lock_guard lock(mu_);
  return starts_;
}

int FakeAppCamera::Stops() const {
  std::lock_guard lock(mu_);
  return stops_;
}

std::vector<std::pair<std::int32_t, std::int32_t>> FakeAppCamera::SetAutomaticCalls() const {
  std::lock_guard lock(mu_);
  return set_calls_;
}

}  // namespace lumora::testing
