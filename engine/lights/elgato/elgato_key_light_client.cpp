/*
 * Turns state reads, accessory-info reads and writes into one HTTP request each. Both URLs are
 * fixed at construction; a GET's answer passes the status check and then the JSON reader, while a
 * PUT carries what SetBody builds and has just its status checked. The members do not change after
 * construction, so one call leaves nothing behind for the next.
 */
#include "engine/lights/elgato/elgato_key_light_client.h"

#include <stdexcept>

#include "engine/lights/elgato/key_light_temperature.h"

namespace lumora::elgato {

namespace {
// Avoids a doubled or missing slash: a base ending in "/elgato" or in "/elgato/" gives
// "/elgato/lights" either way.
std::string Resolve(const std::string& base, const char* relative) {
  return base.ends_with('/') ? base + relative : base + "/" + relative;
}
}  // namespace

ElgatoKeyLightClient::ElgatoKeyLightClient(std::shared_ptr<http::IHttpClient> http,
                                           std::string base_uri)
    : http_(std::move(http)),
      lights_url_(Resolve(base_uri, "lights")),
      accessory_info_url_(Resolve(base_uri, "accessory-info")) {
  if (!http_) throw std::invalid_argument("http");
}

core::Task<LightState> ElgatoKeyLightClient::GetStateAsync(core::CancellationToken token) {
  const http::HttpResponse response =
      co_await http_->SendAsync({.method = "GET", .url = lights_url_}, token);
  // Checked before parsing, so an error page fails by its status and not as bad JSON.
  http::EnsureSuccess(response, lights_url_);
  LightsMessage message = ElgatoJsonContext::ReadLightsMessage(response.body);
  // An empty list is not a failure: the state comes back with no field set.
  if (message.Lights.empty()) co_return LightState{};
  co_return message.Lights.front();
}

core::Task<std::optional<AccessoryInfo>> ElgatoKeyLightClient::GetAccessoryInfoAsync(
    core::CancellationToken token) {
  const http::HttpResponse response =
      co_await http_->SendAsync({.method = "GET", .url = accessory_info_url_}, token);
  http::EnsureSuccess(response, accessory_info_url_);
  co_return ElgatoJsonContext::ReadAccessoryInfo(response.body);
}

// Values not given stay out of the JSON, so one setting can change alone. 5000 K goes out as 200
// mired; brightness passes unclamped.
std::string ElgatoKeyLightClient::SetBody(std::optional<bool> on, std::optional<int> brightness,
                                          std::optional<int> kelvin) {
  LightState state;
  if (on) state.On = *on ? 1 : 0;
  state.Brightness = brightness;
  if (kelvin) state.Temperature = KeyLightTemperature::ToMired(*kelvin);
  return ElgatoJsonContext::Serialize(LightsMessage{.NumberOfLights = 1, .Lights = {state}});
}

core::Task<void> ElgatoKeyLightClient::SetAsync(std::optional<bool> on,
                                                std::optional<int> brightness,
                                                std::optional<int> kelvin,
                                                core::CancellationToken token) {
  http::HttpRequest request{
      .method = "PUT", .url = lights_url_, .body = SetBody(on, brightness, kelvin)};
  // Made in place: a braced list would build the pair and then copy it.
  request.headers.emplace_back("Content-Type", "application/json");
  const http::HttpResponse response = co_await http_->SendAsync(std::move(request), token);
  http::EnsureSuccess(response, lights_url_);
}

}  // namespace lumora::elgato
