// The Elgato light client over a USB link: the network light's requests and records, so the
// Elgato light and its writer run unchanged over USB. A reply that does not fit its request
// resets the link, so the next request cannot read a stale reply.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/async_gate.h"
#include "engine/lights/elgato/i_elgato_light_client.h"
#include "engine/lights/elgato/usb/elgato_usb_link.h"

namespace lumora::elgato {

class ElgatoUsbClient final : public IElgatoLightClient {
 public:
  // A null link is an argument error naming "link".
  explicit ElgatoUsbClient(std::shared_ptr<IElgatoUsbLink> link);

  // Fails when the light lists no light: that is no answer to this request.
  core::Task<LightState> GetStateAsync(core::CancellationToken token) override;
  // Fails when the reply has neither a product name nor a serial number.
  core::Task<std::optional<AccessoryInfo>> GetAccessoryInfoAsync(
      core::CancellationToken token) override;
  core::Task<void> SetAsync(std::optional<bool> on, std::optional<int> brightness,
                            std::optional<int> kelvin, core::CancellationToken token) override;

  // One request; `parse` answers none for a reply to another request.
  template <class T>
  using Parser = std::function<std::optional<T>(const std::string& text)>;
  template <class T>
  core::Task<T> RequestAsync(std::string method, std::string name, std::string body,
                             Parser<T> parse, core::CancellationToken token);

 private:
  const std::shared_ptr<IElgatoUsbLink> link_;
  core::AsyncGate gate_;
};

}  // namespace lumora::elgato
