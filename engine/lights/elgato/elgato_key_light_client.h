// The accessory interface of one Elgato network light over HTTP. Catches nothing: transport
// failures, time-outs, statuses outside 200-299 and bodies that are not the record surface as the
// task's failure.
#pragma once

#include <memory>
#include <string>

#include "engine/lights/elgato/i_elgato_light_client.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::elgato {

class ElgatoKeyLightClient final : public IElgatoLightClient {
 public:
  // base_uri is the device's BaseUri ("http://host:port/elgato/"); the HTTP client's time-out is
  // the caller's.
  ElgatoKeyLightClient(std::shared_ptr<http::IHttpClient> http, std::string base_uri);

  core::Task<LightState> GetStateAsync(core::CancellationToken token) override;
  core::Task<std::optional<AccessoryInfo>> GetAccessoryInfoAsync(
      core::CancellationToken token) override;
  core::Task<void> SetAsync(std::optional<bool> on, std::optional<int> brightness,
                            std::optional<int> kelvin, core::CancellationToken token) override;

  // The body SetAsync sends.
  static std::string SetBody(std::optional<bool> on, std::optional<int> brightness,
                             std::optional<int> kelvin);

 private:
  std::shared_ptr<http::IHttpClient> http_;
  std::string lights_url_;
  std::string accessory_info_url_;
};

}  // namespace lumora::elgato
