// The paired Godox lights: one JSON list under the settings key "lights.godox", each light's
// three mesh keys in the credential store under that key and the light id. A key written into
// the list by an earlier version leaves the settings only once the store has persisted it. A
// light whose keys the store cannot give now is left out of this load and kept as stored.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/godox/godox_light_record.h"
#include "engine/lights/kit/light_store.h"
#include "engine/lights/kit/record_fields.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::godox {

using IGodoxLightStore = lights::kit::ILightStore<GodoxLightRecord>;

// The stored form of one record; absent texts are JSON null.
struct GodoxLightDto {
  std::optional<std::string> Id;
  std::optional<std::string> Name;
  std::optional<std::string> DeviceId;
  std::optional<std::string> MacAddress;
  std::optional<std::string> NetKey;
  std::optional<std::string> AppKey;
  std::optional<std::string> DeviceKey;
  std::optional<std::string> Unicast;
  double MinKelvin = 0;
  double MaxKelvin = 0;
  bool SupportsColour = false;
  std::int32_t GmMax = 0;
  std::int32_t RgbDisplay = 0;
  std::optional<std::string> SourceAddress = "0001";
  std::optional<std::string> Model = "";
  std::optional<std::string> RadioId = "";
  LUMORA_FIELDS(Id, Name, DeviceId, MacAddress, NetKey, AppKey, DeviceKey, Unicast, MinKelvin,
                MaxKelvin, SupportsColour, GmMax, RgbDisplay, SourceAddress, Model, RadioId);

  friend bool operator==(const GodoxLightDto&, const GodoxLightDto&) = default;

  // Throw json::JsonError for text that is not such a list.
  static std::vector<GodoxLightDto> ReadList(std::string_view text);
  static std::string WriteList(const std::vector<GodoxLightDto>& list);
};

class SettingsGodoxLightStore final : public IGodoxLightStore {
 public:
  static constexpr std::string_view kKey = "lights.godox";

  using TraceLine = std::function<void(std::string_view text)>;

  // The settings and the credential store must outlive the store. `trace` defaults to the
  // engine's trace output.
  SettingsGodoxLightStore(core::ISettingsService& settings,
                          std::shared_ptr<net::ICredentialStore> credentials, TraceLine trace = {});

  std::vector<GodoxLightRecord> LoadLights() override;
  void Save(const GodoxLightRecord& record) override;
  void Remove(std::string_view light_id) override;

  // The credential store's record of one key of one light.
  static std::string KeyRecord(std::string_view light_id, std::string_view member);

 private:
  std::vector<GodoxLightDto> ReadStored();
  void Persist(const std::vector<GodoxLightDto>& list);
  // Fills in the keys; marks the members to clear once their key moved to the store.
  GodoxLightRecord ToRecord(GodoxLightDto& dto, bool& moved);

  core::ISettingsService& settings_;
  std::shared_ptr<net::ICredentialStore> credentials_;
  TraceLine trace_;
};

}  // namespace lumora::godox
