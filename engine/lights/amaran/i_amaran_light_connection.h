// What an amaran light object needs of its lamp's link: the link's state as the light's
// availability, the lamp's status replies, and the writer's requests and queries. Intensity is in
// tenths of a percent, as the Telink frames carry it.
#pragma once

#include <optional>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/links/light_state_field.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/model/light_enums.h"
#include "engine/lights/amaran/telink_payload.h"

namespace lumora::amaran {

class IAmaranLightConnection : public core::IOutstandingWrites {
 public:
  virtual core::Event<>& StateChanged() = 0;
  virtual core::Event<TelinkStatus>& StateReceived() = 0;
  virtual core::LightAvailability State() const = 0;
  virtual core::Task<void> WaitForIdleAsync(core::CancellationToken token) = 0;
  // None for a connection without a writer.
  virtual core::Event<std::vector<core::LightStateField>>* Sent() = 0;

  // One whole look of an intent.
  virtual void RequestLook(std::optional<bool> power, std::optional<int> intensity,
                           std::optional<Frame> frame) = 0;
  virtual void RequestOnOff(bool on) = 0;
  virtual void RequestBrightness(int intensity) = 0;
  virtual void RequestCct(int kelvin, int intensity, int tint) = 0;
  virtual void RequestHsi(int hue, int saturation, int intensity) = 0;
  virtual void RequestTransientBrightness(int intensity, std::optional<bool> power) = 0;
  virtual void EndTransient(int intensity, bool on) = 0;
};

// The link of a light paired in mock mode: always ready, never sends, never reports.
class MockAmaranLightConnection final : public IAmaranLightConnection {
 public:
  core::Event<>& StateChanged() override { return state_changed_; }
  core::Event<TelinkStatus>& StateReceived() override { return state_received_; }
  core::LightAvailability State() const override { return core::LightAvailability::Ready; }
  bool HasOutstanding(core::LightStateField) const override { return false; }
  core::Task<void> WaitForIdleAsync(core::CancellationToken) override { co_return; }
  core::Event<std::vector<core::LightStateField>>* Sent() override { return nullptr; }
  void RequestLook(std::optional<bool>, std::optional<int>, std::optional<Frame>) override {}
  void RequestOnOff(bool) override {}
  void RequestBrightness(int) override {}
  void RequestCct(int, int, int) override {}
  void RequestHsi(int, int, int) override {}
  void RequestTransientBrightness(int, std::optional<bool>) override {}
  void EndTransient(int, bool) override {}

 private:
  core::Event<> state_changed_;
  core::Event<TelinkStatus> state_received_;
};

}  // namespace lumora::amaran
