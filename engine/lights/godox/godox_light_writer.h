// The one writer of a Godox light: keeps the newest wanted state and what must be sent, and one
// loop of its own turns that into vendor frames through the light's current proxy client. Within
// a round it sends the power-off, then the output frame of the current mode, then the power-on;
// requests that arrive meanwhile are merged into the next round, and a failed round is put back
// and retried after a short pause.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/supersession_counter.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/godox/godox_model.h"
#include "engine/lights/godox/godox_payload.h"
#include "engine/lights/godox/godox_proxy_client.h"
#include "engine/lights/kit/coalescing_writer.h"

namespace lumora::godox {

enum class GodoxMode : int { Cct = 0, Hsi = 1, Rgbw = 2 };

class GodoxLightWriter {
 public:
  // The client to send through, or null while the light's node cannot be reached.
  using ClientSource = std::function<std::shared_ptr<IGodoxSender>()>;
  using TraceLine = std::function<void(std::string_view text)>;

  struct Options {
    ClientSource current_client;
    std::uint16_t unicast = 0;
    std::int32_t temperature = 5600;
    std::int32_t hue = 0;
    std::int32_t saturation = 0;
    GodoxMode mode = GodoxMode::Cct;
    bool on = false;
    double brightness = 0;
    double tint = 0;
    std::shared_ptr<const GodoxGm> gm;    // null: no G/M control
    std::shared_ptr<const GodoxRgb> rgb;  // null: the legacy RGBW frame
    bool fine_brightness = false;
    TraceLine trace;  // defaults to the engine's trace output
  };

  // Starts the loop on `executor`; `clock` times the retries and must outlive the writer. A
  // missing client source is an argument error naming "currentClient".
  GodoxLightWriter(Options options, core::Executor executor, core::IClock& clock);
  GodoxLightWriter(const GodoxLightWriter&) = delete;
  GodoxLightWriter& operator=(const GodoxLightWriter&) = delete;

  GodoxMode Mode() const;

  // Each records the change and wakes the loop; none waits for a send.
  void RequestOnOff(bool on);
  void RequestBrightness(double percent);
  void RequestTemperature(std::int32_t kelvin);
  void RequestTint(double tint);
  void RequestRgbw(double red, double green, double blue, double white);
  void RequestColour(std::int32_t hue, std::int32_t saturation);
  void RequestTransientBrightness(double percent);
  void EndTransient();
  void AbandonTransient();

  // Completes once a round ended with nothing pending.
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {});
  core::Task<void> DisposeAsync();

 private:
  // What the light is asked to show and what a round still owes; a round sends a copy.
  struct State {
    bool on = false;
    double brightness = 0;
    std::int32_t temperature = 0;
    double tint = 0;
    double red = 0, green = 0, blue = 0, white = 0;
    std::int32_t hue = 0;
    std::int32_t saturation = 0;
    GodoxMode mode = GodoxMode::Cct;
    bool transient = false;
    double transient_value = 0;
    bool output_pending = false;
    bool off_pending = false;
    bool on_pending = false;
  };

  void PowerOffLocked();
  Frame OutputFrame(const State& s, double level) const;
  core::Task<bool> SendPass(core::CancellationToken stop);

  const ClientSource current_client_;
  const std::uint16_t unicast_;
  const std::shared_ptr<const GodoxGm> gm_;
  const std::shared_ptr<const GodoxRgb> rgb_;
  const bool fine_brightness_;
  const TraceLine trace_;
  core::IClock& clock_;
  core::SupersessionCounter power_generation_;

  mutable std::mutex mu_;
  State state_;

  lights::kit::CoalescingWriter writer_;  // last: the loop starts once everything above exists
};

}  // namespace lumora::godox
