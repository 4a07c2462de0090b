// What the system remembers about one paired Tuya light, and the JSON form of the saved list
// (the settings value "lights.tuya"). Local keys live in the credential store, never in the JSON
// the engine writes, apart from a key written there by an earlier version that the store has
// not taken over yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/tuya/tuya_endpoint.h"
#include "engine/lights/tuya/tuya_light_schema.h"

namespace lumora::tuya {

struct TuyaLightRecord {
  std::string DevId;
  std::string LocalKey;  // a credential: never logged, never in a text form
  std::string Version;
  std::string Address;
  std::string Name;
  std::int32_t Family = 2;
  bool HasMode = true;
  bool HasWhite = false;
  bool HasTemperature = false;
  bool HasColour = false;
  std::optional<std::int32_t> BrightnessMax;

  // Not saved. The key store could not be asked for this record's key: its key is unknown, not
  // absent, and no save may write or remove it.
  bool LocalKeyUnreadable = false;
  // Not saved. The settings still carry this record's key (written by an earlier version, or
  // kept because the store could not take it); it stays there until the store persisted it.
  bool LocalKeyInSettings = false;

  std::string LightId() const;
  TuyaLightSchema Schema() const;
  void Apply(const TuyaLightSchema& schema);
  // None without a usable key, version or numeric address.
  std::optional<TuyaEndpoint> Endpoint() const;

  std::string ToString() const;
  friend bool operator==(const TuyaLightRecord&, const TuyaLightRecord&) = default;
};

// Reading and writing the saved list.
struct TuyaJsonContext {
  // A JSON array of record objects; "null" is an empty list. Throws json::JsonError for anything
  // else. Records keep a "localKey" member they carry (LocalKeyInSettings is then set).
  static std::vector<TuyaLightRecord> Read(std::string_view text);
  // Compact, members in their fixed order; "localKey" only for the records that `keep_key` marks.
  static std::string Write(const std::vector<TuyaLightRecord>& records,
                           const std::vector<bool>& keep_key);
  static std::string Write(const std::vector<TuyaLightRecord>& records) {
    return Write(records, std::vector<bool>(records.size(), false));
  }
};

}  // namespace lumora::tuya
