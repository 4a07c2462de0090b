// Mock pairing: every add-light flow runs end to end without hardware while the setting
// "Debug_MockPairing" is on, and each "paired" device becomes a mock light. This holds the switch,
// the canned values, the ids it has published and the simulated vendor-cloud sign-in. The
// facade owns one and hands it to the mock flows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/brand_names.h"
#include "engine/core/model/imported_light.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_light_base.h"
#include "engine/base/runtime/task.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

class MockPairingMode {
 public:
  static constexpr char kSettingKey[] = "Debug_MockPairing";
  static constexpr std::array<std::string_view, 2> kMockSubnetLightNames{"Key Light Left",
                                                                         "Key Light Right"};
  static constexpr std::array<std::string_view, 3> kMockWifiNetworks{
      "Mock Network 2.4GHz", "Mock Network 5GHz", "Mock Guest"};
  static constexpr int kCloudLightCount = 3;

  // `real_discovery_suppressed` shortens the simulated step (automated UI runs); the facade
  // passes RealLightDiscovery::Suppressed() and the makers' brand names. Both references must
  // outlive the mode.
  MockPairingMode(LightManager& lights, ISettingsService& settings, bool real_discovery_suppressed,
                  BrandNames brand_names = BrandNames());

  // How long the canned flows wait at each simulated step: 0.2 s when suppressed, else 1.5 s.
  Duration StepDelay() const { return step_delay_; }
  bool Enabled() const;

  // Stores the setting; switching off also signs the cloud out and removes every published light.
  void SetEnabled(bool enabled);

  // A new mock light fitting the brand, named "Mock " and the trimmed name (the brand's display
  // name when the name is none or blank), with the id "mock-paired-<n>". None when mock pairing
  // is off or the light could not stay published.
  std::shared_ptr<ILight> AddPairedLight(LightBrand brand, std::optional<std::string_view> name);
  // Publishes a light that a mock flow built itself, replacing an earlier one of the same id.
  std::shared_ptr<ILight> AddPairedLight(std::shared_ptr<ILight> light);

  // Adds the light, then keeps it only when its id is still published; a light that raced with
  // switching mock pairing off is taken out again and the answer is false.
  bool Publish(const std::shared_ptr<ILight>& light);

  bool SignInCloud();
  void SignOutCloud();
  bool CloudSignedIn() const { return cloud_signed_in_.load(); }
  std::vector<ImportedLight> CloudLights() const;
  std::vector<std::string> PublishedIds() const;

  // "Mock amaran Verge Max <n>" and "mock-cloud-<n>", for n from 1 to 3.
  static std::string CloudLightName(int n);
  static std::string CloudLightId(int n);
  // The advertisement data of the mock Godox light; a new copy on every call.
  static std::vector<std::uint8_t> GodoxManufacturerData();
  // A mock light that stands in for a light of the brand: off, brightness 0, ready.
  static std::shared_ptr<MockLightBase> Create(LightBrand brand, std::string id, std::string name);

 private:
  bool IsPublishedLocked(std::string_view id) const;

  LightManager& lights_;
  ISettingsService& settings_;
  const Duration step_delay_;
  const BrandNames brand_names_;
  mutable std::mutex mu_;
  std::vector<std::string> published_;
  std::int32_t paired_count_ = 0;
  std::atomic<bool> cloud_signed_in_{false};
};

}  // namespace lumora::core
