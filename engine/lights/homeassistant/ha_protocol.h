// The server's JSON as the driver reads it: entity and device registry entries, the compressed
// state events of "subscribe_entities", light attributes and the server's version. Pure functions
// over immutable records; nothing here does input or output.
#pragma once

#include <array>
#include <boost/json/value.hpp>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::homeassistant {

struct HaLightSpec;

struct HaVersion {
  int Major = 0;
  int Minor = 0;
  friend bool operator==(const HaVersion&, const HaVersion&) = default;
  friend auto operator<=>(const HaVersion&, const HaVersion&) = default;
  // "major.minor".
  std::string ToString() const;
};

struct HaEntityEntry {
  std::string Id;
  std::string EntityId;
  std::optional<std::string> DeviceId;
  bool Disabled = false;
  bool Auxiliary = false;
  friend bool operator==(const HaEntityEntry&, const HaEntityEntry&) = default;
};

struct HaDevice {
  std::string Id;
  std::optional<std::string> Model;
  std::optional<std::string> SwVersion;
  friend bool operator==(const HaDevice&, const HaDevice&) = default;
};

struct HaRgb {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  friend bool operator==(const HaRgb&, const HaRgb&) = default;
};

struct HaLightAttributes {
  std::optional<std::string> FriendlyName;
  std::optional<std::vector<std::string>> SupportedColorModes;
  std::optional<std::int32_t> MinKelvin;
  std::optional<std::int32_t> MaxKelvin;
  std::optional<std::int32_t> SupportedFeatures;
  std::optional<std::int32_t> Brightness;
  std::optional<std::string> ColorMode;
  std::optional<std::int32_t> ColorTempKelvin;
  std::optional<HaRgb> Rgb;
  friend bool operator==(const HaLightAttributes&, const HaLightAttributes&) = default;

  // Null or a value that is not an object gives every field absent.
  static HaLightAttributes Parse(const boost::json::value* value);
  // A JSON number rounded half to even; absent for anything else or outside 32 bits.
  static std::optional<std::int32_t> Int(const boost::json::object& object, std::string_view name);
  // An array of exactly three: numbers rounded half to even and clamped to 0-255, others 0.
  static std::optional<HaRgb> ParseRgb(const boost::json::object& object);
  // Whether these attributes can change what the light is.
  bool ChangesSpec(const HaLightSpec& spec) const;
};

struct HaLightState {
  std::string EntityId;
  std::optional<std::string> State;
  HaLightAttributes Attributes;
  std::vector<std::string> Removed;  // attribute names the server removed
  friend bool operator==(const HaLightState&, const HaLightState&) = default;
};

struct HaEntitiesEvent {
  std::vector<HaLightState> Added;
  std::vector<HaLightState> Changed;
  std::vector<std::string> Removed;
};

class HaProtocol {
 public:
  static constexpr HaVersion kMinimumVersion{2024, 9};
  // The attributes whose change can change a light's spec.
  static constexpr std::array<std::string_view, 5> kSpecAttributes{
      "friendly_name", "supported_color_modes", "min_color_temp_kelvin", "max_color_temp_kelvin",
      "supported_features"};

  static std::vector<HaEntityEntry> ParseEntityRegistry(const boost::json::value& value);
  static std::vector<HaDevice> ParseDeviceRegistry(const boost::json::value& value);
  // Throws json::JsonError for an entity under "a" or "c" that is not an object.
  static HaEntitiesEvent ParseEntitiesEvent(const boost::json::value& value);
  static std::optional<HaVersion> ParseVersion(const std::optional<std::string>& text);
  static bool IsTooOld(const std::optional<HaVersion>& version);
  static bool IsLight(std::string_view entity_id);
  static bool IsSpecAttribute(std::string_view name);
  // The member when it is a JSON string; absent for anything else.
  static std::optional<std::string> StringMember(const boost::json::object& object,
                                                 std::string_view name);
};

}  // namespace lumora::homeassistant
