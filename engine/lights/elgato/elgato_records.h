// The JSON records of the Elgato accessory interface, and ElgatoJsonContext, the one place they
// are read and written: exact member names, absent values left out, numbers only as numbers,
// unknown members skipped, compact output in the listed member order.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/fields_form.h"

namespace lumora::elgato {

using json::Omittable;

// One light head; every member optional.
struct LightState {
  std::optional<int> On;  // 1 on, 0 off
  std::optional<int> Brightness;
  std::optional<int> Temperature;  // mired
  static constexpr auto kFields = [](auto& s, auto&& visit) {
    visit(Omittable{"on"}, s.On);
    visit(Omittable{"brightness"}, s.Brightness);
    visit(Omittable{"temperature"}, s.Temperature);
  };
  friend bool operator==(const LightState&, const LightState&) = default;
};

struct LightsMessage {
  int NumberOfLights = 0;
  std::vector<LightState> Lights;
  static constexpr auto kFields = [](auto& m, auto&& visit) {
    visit("numberOfLights", m.NumberOfLights);
    visit("lights", m.Lights);
  };
  friend bool operator==(const LightsMessage&, const LightsMessage&) = default;
};

struct PowerInfo {
  std::optional<int> MaximumBrightness;
  static constexpr auto kFields = [](auto& p, auto&& visit) {
    visit(Omittable{"maximumBrightness"}, p.MaximumBrightness);
  };
  friend bool operator==(const PowerInfo&, const PowerInfo&) = default;
};

struct WifiInfo {
  std::optional<std::string> Ssid;
  std::optional<int> FrequencyMHz;
  std::optional<int> Rssi;
  static constexpr auto kFields = [](auto& i, auto&& visit) {
    visit(Omittable{"ssid"}, i.Ssid);
    visit(Omittable{"frequencyMHz"}, i.FrequencyMHz);
    visit(Omittable{"rssi"}, i.Rssi);
  };
  friend bool operator==(const WifiInfo&, const WifiInfo&) = default;
};

struct AccessoryInfo {
  std::optional<std::string> ProductName;
  std::optional<std::string> DisplayName;
  std::optional<std::string> FirmwareVersion;
  std::optional<std::string> SerialNumber;
  std::optional<int> HardwareBoardType;
  std::optional<int> FirmwareBuildNumber;
  std::optional<WifiInfo> Wifi;
  std::optional<PowerInfo> Power;
  std::optional<boost::json::value> Features;
  static constexpr auto kFields = [](auto& a, auto&& visit) {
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
  friend bool operator==(const AccessoryInfo&, const AccessoryInfo&) = default;
};

// The plaintext of the Wi-Fi set-up body.
struct ElgatoWifiCredentials {
  std::string Ssid;
  std::string Passphrase;
  int SecurityType = 0;
  static constexpr auto kFields = [](auto& c, auto&& visit) {
    visit("ssid", c.Ssid);
    visit("passphrase", c.Passphrase);
    visit("securityType", c.SecurityType);
  };
};

struct ElgatoJsonContext {
  static std::string Serialize(const LightsMessage& message);
  static std::string Serialize(const AccessoryInfo& info);
  static std::string Serialize(const ElgatoWifiCredentials& credentials);
  // Throw json::JsonError for text that is not a document of the record's form.
  static LightsMessage ReadLightsMessage(std::string_view text);
  // None only for the literal null.
  static std::optional<AccessoryInfo> ReadAccessoryInfo(std::string_view text);
};

}  // namespace lumora::elgato
