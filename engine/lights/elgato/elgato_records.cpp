#include "engine/lights/elgato/elgato_records.h"

#include "engine/base/json/json_form.h"

namespace lumora::json {

using elgato::AccessoryInfo;
using elgato::ElgatoWifiCredentials;
using elgato::LightsMessage;
using elgato::LightState;
using elgato::PowerInfo;
using elgato::WifiInfo;

namespace {
// Absent values are left out of the output.
template <class T>
void WritePresent(JsonWriter& w, std::string_view name, const std::optional<T>& value) {
  if (value) WriteMember(w, name, *value);
}
}  // namespace

template <>
struct JsonForm<LightState> {
  static void Write(JsonWriter& w, const LightState& v) {
    w.BeginObject();
    WritePresent(w, "on", v.On);
    WritePresent(w, "brightness", v.Brightness);
    WritePresent(w, "temperature", v.Temperature);
    w.EndObject();
  }
  static LightState Read(const boost::json::value& v, std::string_view what) {
    const ObjectReader r(v, what);
    LightState s;
    r.Read("on", s.On);
    r.Read("brightness", s.Brightness);
    r.Read("temperature", s.Temperature);
    return s;
  }
};

template <>
struct JsonForm<LightsMessage> {
  static void Write(JsonWriter& w, const LightsMessage& v) {
    w.BeginObject();
    WriteMember(w, "numberOfLights", v.NumberOfLights);
    WriteMember(w, "lights", v.Lights);
    w.EndObject();
  }
  static LightsMessage Read(const boost::json::value& v, std::string_view what) {
    const ObjectReader r(v, what);
    LightsMessage m;
    r.Read("numberOfLights", m.NumberOfLights);
    r.Read("lights", m.Lights);
    return m;
  }
};

template <>
struct JsonForm<PowerInfo> {
  static void Write(JsonWriter& w, const PowerInfo& v) {
    w.BeginObject();
    WritePresent(w, "maximumBrightness", v.MaximumBrightness);
    w.EndObject();
  }
  static PowerInfo Read(const boost::json::value& v, std::string_view what) {
    const ObjectReader r(v, what);
    PowerInfo p;
    r.Read("maximumBrightness", p.MaximumBrightness);
    return p;
  }
};

template <>
struct JsonForm<WifiInfo> {
  static void Write(JsonWriter& w, const WifiInfo& v) {
    w.BeginObject();
    WritePresent(w, "ssid", v.Ssid);
    WritePresent(w, "frequencyMHz", v.FrequencyMHz);
    WritePresent(w, "rssi", v.Rssi);
    w.EndObject();
  }
  static WifiInfo Read(const boost::json::value& v, std::string_view what) {
    const ObjectReader r(v, what);
    WifiInfo i;
    r.Read("ssid", i.Ssid);
    r.Read("frequencyMHz", i.FrequencyMHz);
    r.Read("rssi", i.Rssi);
    return i;
  }
};

template <>
struct JsonForm<AccessoryInfo> {
  static void Write(JsonWriter& w, const AccessoryInfo& v) {
    w.BeginObject();
    WritePresent(w, "productName", v.ProductName);
    WritePresent(w, "displayName", v.DisplayName);
    WritePresent(w, "firmwareVersion", v.FirmwareVersion);
    WritePresent(w, "serialNumber", v.SerialNumber);
    WritePresent(w, "hardwareBoardType", v.HardwareBoardType);
    WritePresent(w, "firmwareBuildNumber", v.FirmwareBuildNumber);
    WritePresent(w, "wifi-info", v.Wifi);
    WritePresent(w, "power-info", v.Power);
    if (v.Features && !v.Features->is_null()) WriteMember(w, "features", *v.Features);
    w.EndObject();
  }
  static AccessoryInfo Read(const boost::json::value& v, std::string_view what) {
    const ObjectReader r(v, what);
    AccessoryInfo a;
    r.Read("productName", a.ProductName);
    r.Read("displayName", a.DisplayName);
    r.Read("firmwareVersion", a.FirmwareVersion);
    r.Read("serialNumber", a.SerialNumber);
    r.Read("hardwareBoardType", a.HardwareBoardType);
    r.Read("firmwareBuildNumber", a.FirmwareBuildNumber);
    r.Read("wifi-info", a.Wifi);
    r.Read("power-info", a.Power);
    if (const boost::json::value* f = r.Find("features"); f != nullptr && !f->is_null()) {
      a.Features = *f;
    }
    return a;
  }
};

template <>
struct JsonForm<ElgatoWifiCredentials> {
  static void Write(JsonWriter& w, const ElgatoWifiCredentials& v) {
    w.BeginObject();
    WriteMember(w, "ssid", v.Ssid);
    WriteMember(w, "passphrase", v.Passphrase);
    WriteMember(w, "securityType", v.SecurityType);
    w.EndObject();
  }
};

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
