#include "engine/lights/elgato/elgato_records.h"

#include "engine/base/json/fields_form.h"

namespace lumora::json {

using elgato::AccessoryInfo;
using elgato::ElgatoWifiCredentials;
using elgato::LightsMessage;
using elgato::LightState;
using elgato::PowerInfo;
using elgato::WifiInfo;

// Each record lists its members once; absent values are left out of the output.
constexpr auto kLightStateFields = [](auto& s, auto&& visit) {
  visit(Omittable{"on"}, s.On);
  visit(Omittable{"brightness"}, s.Brightness);
  visit(Omittable{"temperature"}, s.Temperature);
};

constexpr auto kLightsMessageFields = [](auto& m, auto&& visit) {
  visit("numberOfLights", m.NumberOfLights);
  visit("lights", m.Lights);
};

constexpr auto kPowerInfoFields = [](auto& p, auto&& visit) {
  visit(Omittable{"maximumBrightness"}, p.MaximumBrightness);
};

constexpr auto kWifiInfoFields = [](auto& i, auto&& visit) {
  visit(Omittable{"ssid"}, i.Ssid);
  visit(Omittable{"frequencyMHz"}, i.FrequencyMHz);
  visit(Omittable{"rssi"}, i.Rssi);
};

constexpr auto kAccessoryInfoFields = [](auto& a, auto&& visit) {
  visit(Omittable{"productName"}, a.ProductName);
  visit(Omittable{"displayName"}, a.DisplayName);
  visit(Omittable{"firmwareVersion"}, a.FirmwareVersion);
  visit(Omittable{"serialNumber"}, a.SerialNumber);
  visit(Omittable{"hardwareBoardType"}, a.HardwareBoardType);
  visit(Omittable{"firmwareBuildNumber"}, a.FirmwareBuildNumber);
  visit(Omittable{"wifi-info"}, a.Wifi);
  visit(Omittable{"power-info"}, a.Power);
  visit(Omittable{"features"}, a.Features);  // held as read; a null is no features
};

constexpr auto kWifiCredentialsFields = [](auto& c, auto&& visit) {
  visit("ssid", c.Ssid);
  visit("passphrase", c.Passphrase);
  visit("securityType", c.SecurityType);
};

template <>
struct JsonForm<LightState> : FieldsForm<LightState, decltype(kLightStateFields)> {};
template <>
struct JsonForm<LightsMessage> : FieldsForm<LightsMessage, decltype(kLightsMessageFields)> {};
template <>
struct JsonForm<PowerInfo> : FieldsForm<PowerInfo, decltype(kPowerInfoFields)> {};
template <>
struct JsonForm<WifiInfo> : FieldsForm<WifiInfo, decltype(kWifiInfoFields)> {};
template <>
struct JsonForm<AccessoryInfo> : FieldsForm<AccessoryInfo, decltype(kAccessoryInfoFields)> {};
template <>
struct JsonForm<ElgatoWifiCredentials>
    : FieldsForm<ElgatoWifiCredentials, decltype(kWifiCredentialsFields)> {};

}  // namespace lumora::json

namespace lumora::elgato {

std::string ElgatoJsonContext::Serialize(const LightsMessage& message) {
  return json::ToJson(message);
}

std::string ElgatoJsonContext::Serialize(const AccessoryInfo& info) { return json::ToJson(info); }

std::string ElgatoJsonContext::Serialize(const ElgatoWifiCredentials& credentials) {
  return json::ToJson(credentials);
}

LightsMessage ElgatoJsonContext::ReadLightsMessage(std::string_view text) {
  return json::FromJson<LightsMessage>(text);
}

std::optional<AccessoryInfo> ElgatoJsonContext::ReadAccessoryInfo(std::string_view text) {
  const boost::json::value value = json::Parse(text);
  if (value.is_null()) return std::nullopt;
  return json::ReadJson<AccessoryInfo>(value, "accessory-info");
}

}  // namespace lumora::elgato
