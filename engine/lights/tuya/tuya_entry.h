// One Tuya device that can be paired, as an import found it (a tinytuya devices text or the
// cloud): its name, device id, local key, last known address and category.
#pragma once

#include <optional>
#include <string>

namespace lumora::tuya {

struct TuyaEntry {
  std::string Name;                     // empty when the source has none
  std::string DevId;                    // trimmed
  std::string LocalKey;                 // a credential: never logged, never in a text form
  std::optional<std::string> Address;   // a trimmed IP address, when the source has a valid one
  std::optional<std::string> Category;  // the Tuya category code as given

  friend bool operator==(const TuyaEntry&, const TuyaEntry&) = default;
};

}  // namespace lumora::tuya
