// The saved Tuya lights as the provider sees them.
#pragma once

#include <string_view>
#include <vector>

#include "engine/lights/tuya/tuya_light_record.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::tuya {

class ITuyaLightStore {
 public:
  virtual ~ITuyaLightStore() = default;
  // The saved records with their local keys filled in where the key store could answer.
  virtual std::vector<TuyaLightRecord> Load() = 0;
  // Replaces the whole saved list.
  virtual void Save(const std::vector<TuyaLightRecord>& records) = 0;
  // Asks the key store again for a record whose key could not be read at load.
  virtual net::CredentialLookup ReadKey(std::string_view dev_id) = 0;
};

}  // namespace lumora::tuya
