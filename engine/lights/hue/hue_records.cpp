#include "engine/lights/hue/hue_records.h"

#include <cmath>

namespace lumora::hue {

namespace {

template <class T>
std::vector<T> DataOf(std::string_view text) {
  const boost::json::value root = json::Parse(text);
  if (root.is_null()) return {};
  return json::ReadJson<HueResponse<T>>(root, "reply").Data.value_or(std::vector<T>{});
}

}  // namespace

double RoundHalfEven(double value, int decimals) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e16) return value;
  const double scale = std::pow(10.0, decimals);
  // nearbyint rounds a tie to even under the default rounding mode.
  return std::nearbyint(value * scale) / scale;
}

std::vector<HueLightResource> HueJsonContext::ReadLights(std::string_view text) {
  return DataOf<HueLightResource>(text);
}

std::vector<HueDeviceResource> HueJsonContext::ReadDevices(std::string_view text) {
  return DataOf<HueDeviceResource>(text);
}

std::vector<HueZigbeeConnectivity> HueJsonContext::ReadZigbeeConnectivity(std::string_view text) {
  return DataOf<HueZigbeeConnectivity>(text);
}

std::optional<std::vector<HueEvent>> HueJsonContext::ReadEvents(std::string_view text) {
  return json::ReadJson<std::optional<std::vector<HueEvent>>>(json::Parse(text), "events");
}

HueLightResource HueJsonContext::ReadLight(const boost::json::value& value) {
  return json::ReadJson<HueLightResource>(value, "light");
}

HueZigbeeConnectivity HueJsonContext::ReadConnectivity(const boost::json::value& value) {
  return json::ReadJson<HueZigbeeConnectivity>(value, "zigbee_connectivity");
}

std::string HueJsonContext::Serialize(const HueLightUpdate& update) { return json::ToJson(update); }

std::optional<HueBridgeConfig> HueJsonContext::ReadConfig(std::string_view text) {
  return json::ReadJson<std::optional<HueBridgeConfig>>(json::Parse(text), "config");
}

std::string HueJsonContext::Serialize(const HueRegisterRequest& request) {
  return json::ToJson(request);
}

std::vector<HueRegisterResult> HueJsonContext::ReadRegisterResults(std::string_view text) {
  return json::FromJson<std::vector<HueRegisterResult>>(text);
}

std::vector<HueCloudBridge> HueJsonContext::ReadCloudBridges(std::string_view text) {
  return json::FromJson<std::vector<HueCloudBridge>>(text);
}

}  // namespace lumora::hue
