// The one writer of a Neewer light: keeps the newest wanted value of each quantity and sends it
// from one send loop over the light's current Bluetooth LE link, in batches at least 100 ms
// apart. Frames follow the model's protocol and the light's MAC; value frames are held back while
// the light is switched off, a failed batch is put back, and a link whose writes keep failing is
// reported.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/light_state_field.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/in_flight_intent.h"
#include "engine/lights/kit/batch_spacing.h"
#include "engine/lights/kit/coalescing_writer.h"
#include "engine/lights/kit/failure_streak.h"
#include "engine/lights/kit/held_back_mark.h"
#include "engine/lights/neewer/neewer_frames.h"
#include "engine/lights/neewer/neewer_model.h"
#include "engine/net/ble/ble_link.h"

namespace lumora::neewer {

class NeewerLightWriter final : public core::IOutstandingWrites {
 public:
  using Link = std::shared_ptr<net::INeewerBleLink>;

  static constexpr core::Duration kBatchSpacing = std::chrono::milliseconds(100);
  static constexpr int kFailuresBeforeFailing = 3;

  struct Options {
    Link link;
    int brightness = 0;
    int kelvin = 5600;
    std::optional<std::string> light_id;
    std::shared_ptr<core::LightLinkActivity> activity;
    NeewerProtocol protocol = NeewerProtocol::Split;
    bool colour_mode = false;
    int hue = 0;
    int saturation = 0;
    int green_magenta = 0;
    bool supports_tint = false;
    std::uint8_t curve = 0;
    std::optional<Mac> mac;  // taken only by an Infinity light
  };

  // Starts the send loop on `executor`; `clock` paces the batches and must outlive the writer.
  // An Infinity MAC of other than six bytes is an argument error naming "mac".
  NeewerLightWriter(Options options, core::Executor executor, core::IClock& clock);
  ~NeewerLightWriter() override;
  NeewerLightWriter(const NeewerLightWriter&) = delete;
  NeewerLightWriter& operator=(const NeewerLightWriter&) = delete;

  // Each stores the newest value and returns at once.
  void RequestOnOff(bool on);
  void RequestBrightness(int percent);
  void RequestTransientBrightness(int percent, bool switch_on);
  void EndTransient(bool on);
  void RequestTemperature(int kelvin);
  void RequestColour(int hue, int saturation);
  void RequestTint(int green_magenta);
  void RequestPowerQuery();
  // Everything pending goes out on the new link; a change of link ends transient output.
  void SetLink(Link link);
  // Only an Infinity writer takes a MAC, of six bytes; otherwise an argument error naming "mac".
  void SetMac(const Mac& mac);

  bool ColourMode() const;
  bool HasOutstanding(core::LightStateField field) const override;
  // Intent not yet delivered: a batch in flight, or power or a value pending.
  bool HasUnflushedIntent() const;
  // Completes once nothing is pending.
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {});
  // Raised on the send loop, without the lock, when the third batch in a row on one link failed.
  core::Event<Link, std::exception_ptr>& LinkFailing() { return link_failing_; }

  core::Task<void> DisposeAsync();

 private:
  // What the light is asked to show and what is still to send; a batch sends a copy.
  struct State {
    Link link;
    std::optional<Mac> mac;
    int brightness = 0;
    int kelvin = 0;
    int hue = 0;
    int saturation = 0;
    int green_magenta = 0;
    bool colour_mode = false;
    bool power_pending = false;
    bool power_on = false;
    lights::kit::HeldBackMark brightness_mark;
    lights::kit::HeldBackMark temperature_mark;
    lights::kit::HeldBackMark colour_mark;
    bool query_pending = false;
    bool transient = false;
    int transient_level = 0;
    // Counts tone requests: a failed batch's tone goes back only if no newer one came.
    std::uint64_t generation = 0;

    int Level() const { return transient ? transient_level : brightness; }
    std::array<lights::kit::HeldBackMark*, 3> Marks() {
      return {&brightness_mark, &temperature_mark, &colour_mark};
    }
    bool HoldsIntent() const {
      return power_pending || brightness_mark.pending || temperature_mark.pending ||
             colour_mark.pending;
    }
  };

  // Applies `change` under the lock, then records the command and wakes the loop.
  template <class Change>
  void Queue(bool is_command, Change change);
  void PutBackLocked(const State& batch);
  std::vector<Bytes> FramesOf(const State& batch) const;
  bool OwedLocked() const;
  core::Task<bool> SendPass(core::CancellationToken stop);

  const NeewerProtocol protocol_;
  const bool supports_tint_;
  const std::uint8_t curve_;
  const std::optional<std::string> light_id_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  core::IClock& clock_;
  core::Event<Link, std::exception_ptr> link_failing_;
  core::InFlightIntent in_flight_;

  mutable std::mutex mu_;
  State state_;
  lights::kit::FailureStreak<Link> failures_{kFailuresBeforeFailing};
  lights::kit::BatchSpacing spacing_{kBatchSpacing};

  lights::kit::CoalescingWriter writer_;  // last: the loop starts once everything above exists
};

}  // namespace lumora::neewer
