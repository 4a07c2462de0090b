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
#include "engine/lights/kit/record_fields.h"

namespace lumora::elgato {

using json::Omittable;

// One light head; every member optional.
struct LightState {
  std::optional<int> On;  // 1 on, 0 off
  std::optional<int> Brightness;
  std::optional<int> Temperature;  // mired
  LUMORA_NAMED_FIELDS((Omittable{"on"}, On), (Omittable{"brightness"}, Brightness),
                      (Omittable{"temperature"}, Temperature));
  friend bool operator==(const LightState&, const LightState&) = default;
};

struct LightsMessage {
  int NumberOfLights = 0;
  std::vector<LightState> Lights;
  LUMORA_NAMED_FIELDS(("numberOfLights", NumberOfLights), ("lights", Lights));
  friend bool operator==(const LightsMessage&, const LightsMessage&) = default;
};

struct PowerInfo {
  std::optional<int> MaximumBrightness;
  LUMORA_NAMED_FIELDS((Omittable{"maximumBrightness"}, MaximumBrightness));
  friend bool operator==(const PowerInfo&, const PowerInfo&) = default;
};

struct WifiInfo {
  std::optional<std::string> Ssid;
  std::optional<int> FrequencyMHz;
  std::optional<int> Rssi;
  LUMORA_NAMED_FIELDS((Omittable{"ssid"}, Ssid), (Omittable{"frequencyMHz"}, FrequencyMHz),
                      (Omittable{"rssi"}, Rssi));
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
  std::optional<boost::json::value> Features;  // held as read; a null is no features
  LUMORA_NAMED_FIELDS((Omittable{"productName"}, ProductName),
                      (Omittable{"displayName"}, DisplayName),
                      (Omittable{"firmwareVersion"}, FirmwareVersion),
                      (Omittable{"serialNumber"}, SerialNumber),
                      (Omittable{"hardwareBoardType"}, HardwareBoardType),
                      (Omittable{"firmwareBuildNumber"}, FirmwareBuildNumber),
                      (Omittable{"wifi-info"}, Wifi), (Omittable{"power-info"}, Power),
                      (Omittable{"features"}, Features));
  friend bool operator==(const AccessoryInfo&, const AccessoryInfo&) = default;
};

// The plaintext of the Wi-Fi set-up body.
struct ElgatoWifiCredentials {
  std::string Ssid;
  std::string Passphrase;
  int SecurityType = 0;
  LUMORA_NAMED_FIELDS(("ssid", Ssid), ("passphrase", Passphrase), ("securityType", SecurityType));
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
