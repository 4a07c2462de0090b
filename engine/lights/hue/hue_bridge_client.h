// The HTTPS client of one paired Hue bridge: reads its light, device and Zigbee connectivity
// resources, writes one light's state and follows the event stream. Every request carries the
// application key; the certificate check of the bridge alone decides on its certificate.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/hue/hue_records.h"
#include "engine/net/http/http_client_factory.h"

namespace lumora::hue {

enum class HueWriteResult : int { Sent = 0, Busy = 1, Unauthorised = 2, Failed = 3 };

// The bridge answered 403 to a read or to the event stream: the application key was revoked.
class HueUnauthorisedException : public std::runtime_error {
 public:
  HueUnauthorisedException()
      : std::runtime_error("The Hue bridge no longer accepts this app's key.") {}
};

// The line parser of the event stream: the server-sent-events subset the bridge speaks. One per
// opening of the stream.
class HueEventStreamParser {
 public:
  // The buffered data of one event is bounded; more fails the stream.
  static constexpr std::size_t kMaxEventBytes = 1024 * 1024;

  // The events of a message that this line completed, if any. Throws json::JsonError for a
  // malformed message and std::length_error for one over the bound.
  std::optional<std::vector<HueEvent>> Feed(std::string_view line);
  std::optional<std::vector<HueEvent>> Dispatch();

 private:
  std::string buffer_;
};

class IHueBridgeClient {
 public:
  using EventCallback = std::function<void(std::vector<HueEvent> events)>;

  virtual ~IHueBridgeClient() = default;
  virtual core::Task<std::vector<HueLightResource>> GetLightsAsync(
      core::CancellationToken token) = 0;
  virtual core::Task<std::vector<HueDeviceResource>> GetDevicesAsync(
      core::CancellationToken token) = 0;
  virtual core::Task<std::vector<HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken token) = 0;
  virtual core::Task<HueWriteResult> PutLightAsync(std::string resource_id, HueLightUpdate update,
                                                   core::CancellationToken token) = 0;
  // Completes when the bridge ends the stream; the callback runs on the reading task and the next
  // line is read after it returned.
  virtual core::Task<void> StreamEventsAsync(EventCallback on_events,
                                             core::CancellationToken token) = 0;
  // Cancels every request in flight and closes the connections.
  virtual void Dispose() = 0;
};

class HueBridgeClient final : public IHueBridgeClient {
 public:
  static constexpr core::Duration kRequestLimit = std::chrono::seconds(10);

  // `address` goes into the base address as it stands (an IP address, host[:port] or a name).
  HueBridgeClient(http::IHttpClientFactory& http, core::IClock& clock, std::string address,
                  std::string app_key, std::optional<std::string> bridge_id,
                  std::optional<std::string> pinned_thumbprint);
  ~HueBridgeClient() override;

  // "https://" + address + "/".
  static std::string BaseUri(const std::string& address);
  // Whether that base address is absolute with the path "/": a host name, an IPv4 address or a
  // bracketed IPv6 address, and an optional port.
  static bool IsUsableAddress(const std::string& address);
  // The options of every bridge client: the certificate check alone decides, no TLS session is
  // shared (a resumed session skips the check), 3 connections, no-delay and keep-alive 60 s /
  // 15 s / 4 probes, no overall limit.
  static http::HttpClientOptions CreateHttp(http::CertificateCheck check);

  core::Task<std::vector<HueLightResource>> GetLightsAsync(core::CancellationToken token) override;
  core::Task<std::vector<HueDeviceResource>> GetDevicesAsync(
      core::CancellationToken token) override;
  core::Task<std::vector<HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken token) override;
  core::Task<HueWriteResult> PutLightAsync(std::string resource_id, HueLightUpdate update,
                                           core::CancellationToken token) override;
  core::Task<void> StreamEventsAsync(EventCallback on_events,
                                     core::CancellationToken token) override;
  void Dispose() override;

 private:
  core::Task<std::string> GetAsync(std::string resource_type, core::CancellationToken token);
  http::HttpRequest Request(std::string method, std::string path) const;
  std::shared_ptr<http::IHttpClient> Http() const;

  core::IClock& clock_;
  const std::string base_;
  const std::string app_key_;
  // Cancels everything in flight at disposal.
  core::CancellationSource disposed_;
  mutable std::mutex mu_;
  std::shared_ptr<http::IHttpClient> http_;
};

}  // namespace lumora::hue
