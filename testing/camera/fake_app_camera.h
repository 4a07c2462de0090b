// The app's side of the camera as a test (or the Looks UI without a webcam) plays it, with the C
// ABI the engine expects: start (accepts or refuses; may report the format, a frame or a stop
// before it returns), stop, scripted control reads and holds, a BGRA pattern pushed from a thread
// of its own, and "stopped" reports. The engine is reached through the three functions handed in,
// so the same fake serves a test linked with the engine and one that loads it with dlopen.
// The C functions carry no user data, so one fake is current at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

struct AppCameraEngineSide {
  void (*Format)(const char* format, std::int32_t numerator, std::int32_t denominator) = nullptr;
  void (*Frame)(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                std::int32_t row_bytes) = nullptr;
  void (*Stopped)(void) = nullptr;
};

class FakeAppCamera {
 public:
  // What the start function does before it answers.
  enum class OnStart { Nothing, ReportFormat, ReportFormatAndFrame, ReportStopped };

  explicit FakeAppCamera(AppCameraEngineSide engine);
  ~FakeAppCamera();
  FakeAppCamera(const FakeAppCamera&) = delete;
  FakeAppCamera& operator=(const FakeAppCamera&) = delete;

  // The four app functions, in lm_camera_set_host's order.
  static std::int32_t StartFunction(const char* camera_id);
  static void StopFunction(void);
  static std::int32_t ReadFunction(std::int32_t control, double* value);
  static std::int32_t SetAutomaticFunction(std::int32_t control, std::int32_t automatic);

  void AcceptStarts(bool accept);
  void SetOnStart(OnStart on_start);
  // A read of `control` (0 exposure, 1 white balance) answers `state` and writes `value` (NaN
  // leaves the engine's value untouched).
  void ScriptRead(std::int32_t control, std::int32_t state, double value);
  // Whether set-automatic answers 1; an accepted manual set reads back as held (4).
  void AcceptHolds(bool accept);

  // The pattern frame `sequence` of a size: B = x + sequence, G = y, R = x ^ y, A = 255.
  static std::vector<std::uint8_t> Pattern(std::int32_t width, std::int32_t height,
                                           std::int32_t sequence);
  // Pushes `count` pattern frames from a thread of its own, row bytes 4 × width.
  void PushPattern(std::int32_t width, std::int32_t height, int count);
  void JoinPattern();
  void ReportStopped();

  std::vector<std::string> Starts() const;
  int Stops() const;
  std::vector<std::pair<std::int32_t, std::int32_t>> SetAutomaticCalls() const;

 private:
  static FakeAppCamera* current_;

  AppCameraEngineSide engine_;
  mutable std::mutex mu_;
  bool accept_ = true;
  bool accept_holds_ = true;
  OnStart on_start_ = OnStart::Nothing;
  std::int32_t states_[2] = {2, 2};
  double values_[2] = {0.01, 5000.0};
  std::vector<std::string> starts_;
  int stops_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> set_calls_;
  std::thread pattern_;
};

}  // namespace lumora::testing
