// The one writer of an amaran light: records the power, intensity and look (CCT or HSI frame) the
// light should have and delivers the newest of them as one short burst of Telink frames through
// whatever proxy client the light's link has now. It parks value frames while the light is off,
// skips a power-on the lamp was just seen to be in, requeues a failed burst after a pause, and
// holds a transient intensity for effects.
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
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/links/light_state_field.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/in_flight_intent.h"
#include "engine/lights/amaran/amaran_proxy_client.h"
#include "engine/lights/amaran/telink_payload.h"
#include "engine/lights/kit/coalescing_writer.h"
#include "engine/lights/kit/held_back_mark.h"

namespace lumora::amaran {

class AmaranLightWriter final : public core::IOutstandingWrites {
 public:
  using Client = std::shared_ptr<IAmaranSender>;
  using CurrentClient = std::function<Client()>;

  static constexpr core::Duration kGatherPause = std::chrono::milliseconds(20);
  // A status showing the lamp on counts for this long; so does a power-off against stale echoes.
  static constexpr core::Duration kConfirmWindow = std::chrono::seconds(2);

  // Starts the send loop on `executor`; `clock` times the pause, the requeue and the stamps. A
  // missing `current_client` is an argument error naming "currentClient". Without a label the
  // log lines name the unicast as "0x" and four hex digits.
  AmaranLightWriter(CurrentClient current_client, std::uint16_t unicast,
                    std::optional<std::string> label, core::IClock& clock, core::Executor executor);
  ~AmaranLightWriter() override;
  AmaranLightWriter(const AmaranLightWriter&) = delete;
  AmaranLightWriter& operator=(const AmaranLightWriter&) = delete;

  void RequestOnOff(bool on);
  void RequestBrightness(int intensity);
  void RequestCct(int kelvin, int intensity, int tint);
  void RequestHsi(int hue, int saturation, int intensity);
  // `from_intent`: one whole look of the light, sent without the gathering pause.
  void QueueLook(std::optional<bool> power, std::optional<int> intensity,
                 std::optional<Frame> frame, bool from_intent);
  void RequestTransientBrightness(int intensity, std::optional<bool> power);
  void EndTransient(int intensity, bool on);
  // Drops transient output and wakes the loop, so owed work goes out on a fresh link.
  void AbandonTransient();
  // Every decoded status reply, with the client it came through.
  void ObservePower(const Client& client, bool on);

  bool LastKnownOn() const;
  bool HasUnflushedIntent() const;
  bool HasOutstanding(core::LightStateField field) const override;
  // Completes once a pass ends with nothing owed.
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {});
  // The fields a successful burst delivered, raised on the loop after the burst.
  core::Event<std::vector<core::LightStateField>>& Sent() { return sent_; }
  const std::string& Label() const { return label_; }

  static std::string Describe(bool on, bool send_power, bool take_look,
                              const std::optional<Frame>& look_out, bool take_brightness,
                              int intensity);

  core::Task<void> DisposeAsync();

 private:
  void DropValueFramesLocked();
  core::Task<bool> SendPass(core::CancellationToken stop);

  const CurrentClient current_client_;
  const std::uint16_t unicast_;
  const std::string label_;
  core::IClock& clock_;
  core::InFlightIntent in_flight_;
  core::Event<std::vector<core::LightStateField>> sent_;
  std::atomic<std::uint64_t> generation_{0};

  mutable std::mutex mu_;
  bool desired_on_ = false;
  bool power_pending_ = false;
  int brightness_ = 0;
  // Value frames are parked while the light is off.
  lights::kit::HeldBackMark brightness_mark_;
  std::optional<Frame> look_frame_;
  lights::kit::HeldBackMark look_mark_;
  bool power_in_flight_ = false;
  bool power_in_flight_on_ = false;
  bool brightness_in_flight_ = false;
  bool look_in_flight_ = false;
  bool transient_active_ = false;
  int transient_brightness_ = 0;
  bool transient_turned_on_ = false;
  bool gather_pause_ = true;
  bool power_with_look_ = false;
  Client confirmed_client_;
  core::TimePoint confirmed_at_{};
  std::optional<core::TimePoint> last_power_off_at_;
  std::string last_failure_;

  lights::kit::CoalescingWriter writer_;  // last: the loop ends before anything it uses goes
};

}  // namespace lumora::amaran
