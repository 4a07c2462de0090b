// The two exchanges that pairing needs before a bridge can be saved: identifying an address as a
// supported Hue bridge (its id, name, model, firmware, and how its certificate will be trusted)
// and registering for an application key while the link button is pressed. Every failure the user
// should see is a HuePairingException with a message written for the user.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/hue/hue_records.h"
#include "engine/net/http/http_client_factory.h"

namespace lumora::hue {

struct HueBridgeIdentity {
  std::string BridgeId;
  std::string Name;
  std::string ModelId;
  std::int64_t SoftwareVersion = 0;
  std::optional<std::string> PinnedThumbprint;
  friend bool operator==(const HueBridgeIdentity&, const HueBridgeIdentity&) = default;
};

class HuePairingException : public std::runtime_error {
 public:
  explicit HuePairingException(const std::string& message, std::exception_ptr inner = nullptr,
                               std::optional<std::string> unsupported_model = std::nullopt)
      : std::runtime_error(message),
        inner_(std::move(inner)),
        unsupported_model_(std::move(unsupported_model)) {}
  const std::exception_ptr& Inner() const { return inner_; }
  // Set when the bridge was refused as unsupported: its model id.
  const std::optional<std::string>& UnsupportedModel() const { return unsupported_model_; }

 private:
  std::exception_ptr inner_;
  std::optional<std::string> unsupported_model_;
};

class HueBridgeProbe {
 public:
  static constexpr core::Duration kRequestLimit = std::chrono::seconds(5);
  static constexpr std::int64_t kMinimumFirmware = 1948086000;

  // Both outlive the probe.
  HueBridgeProbe(http::IHttpClientFactory& http, core::IClock& clock)
      : http_(http), clock_(clock) {}

  core::Task<HueBridgeIdentity> IdentifyAsync(std::string address, core::CancellationToken cancel);
  // The granted keys, or none while the link button has not been pressed.
  core::Task<std::optional<HueRegisterSuccess>> RegisterAsync(std::string address,
                                                              HueBridgeIdentity identity,
                                                              std::string device_type,
                                                              core::CancellationToken cancel);
  // The last error of the chain of nested errors.
  static std::exception_ptr Innermost(std::exception_ptr error);

 private:
  http::IHttpClientFactory& http_;
  core::IClock& clock_;
};

}  // namespace lumora::hue
