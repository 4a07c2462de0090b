/*
 * Creates mock lights that fit a brand and keeps the light manager in step with a list of
 * published ids. An id is recorded under the mutex before its light is added and looked up again
 * after the add, so a switch-off or sign-out in between leaves no light behind. The light manager
 * is called only with the mutex released, because its change handlers may call back into this
 * class and the mutex is not recursive.
 */
#include "engine/core/model/mock_pairing_mode.h"

#include <algorithm>
#include <utility>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/unicode_text.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;

// The kind of mock light to build, its kelvin range and its starting temperature; the start must
// lie within the range.
struct MockKind {
  enum { WhitePanel, FullColour, Mixer } kind;
  KelvinRange range;
  double start;
};

// Brands without a case of their own, such as Amaran for the cloud lights, become a white panel
// from 2500 to 7500 K.
MockKind KindFor(LightBrand brand) {
  switch (brand) {
    case LightBrand::Elgato:
      return {MockKind::WhitePanel, {2900, 7000}, 4950};
    case LightBrand::Razer:
      return {MockKind::FullColour, {2800, 7000}, 5000};
    case LightBrand::Godox:
      return {MockKind::Mixer, {1800, 10000}, 5900};
    case LightBrand::Hue:
    case LightBrand::HomeAssistant:
      return {MockKind::FullColour, {2000, 6500}, 5000};
    case LightBrand::Tuya:
      return {MockKind::FullColour, {2700, 6500}, 5000};
    default:
      return {MockKind::WhitePanel, {2500, 7500}, 5000};
  }
}

}  // namespace

MockPairingMode::MockPairingMode(LightManager& lights, ISettingsService& settings,
                                 bool real_discovery_suppressed, BrandNames brand_names)
    : lights_(lights),
      settings_(settings),
      step_delay_(real_discovery_suppressed ? Duration(200ms) : Duration(1500ms)),
      brand_names_(std::move(brand_names)) {}

bool MockPairingMode::Enabled() const {
  std::lock_guard lock(mu_);
  return settings_.Get(kSettingKey, false);
}

// The caller must hold mu_.
bool MockPairingMode::IsPublishedLocked(std::string_view id) const {
  return std::find(published_.begin(), published_.end(), id) != published_.end();
}

void MockPairingMode::SetEnabled(bool enabled) {
  std::vector<std::string> taken;
  {
    std::lock_guard lock(mu_);
    settings_.Set(kSettingKey, enabled);
    if (!enabled) {
      cloud_signed_in_.store(false);
      // Emptying the list in the same locked step as the setting makes any publish still under way
      // find its id gone and withdraw its light. Switching on again restores nothing.
      taken.swap(published_);
    }
  }
  for (const auto& id : taken) lights_.Remove(id);
}

std::shared_ptr<ILight> MockPairingMode::AddPairedLight(LightBrand brand,
                                                        std::optional<std::string_view> name) {
  // "  Desk  " gives "Desk"; a missing or blank name falls back to the brand's name.
  const std::string display =
      name && !IsUnicodeBlank(*name) ? std::string(TrimWhiteSpace(*name)) : brand_names_.For(brand);
  std::string id;
  {
    std::lock_guard lock(mu_);
    if (!settings_.Get(kSettingKey, false)) return nullptr;
    // The counter is never reset, so an id is not handed out again after switching off and on.
    id = "mock-paired-" + std::to_string(++paired_count_);
    // Must come before Publish, which takes out a light whose id is not listed.
    published_.push_back(id);
  }
  std::shared_ptr<ILight> light = Create(brand, id, "Mock " + display);
  return Publish(light) ? light : nullptr;
}

std::shared_ptr<ILight> MockPairingMode::AddPairedLight(std::shared_ptr<ILight> light) {
  if (!light) throw ArgumentNullError("light");
  const std::string id = light->Id();
  bool replaces = false;
  {
    std::lock_guard lock(mu_);
    if (!settings_.Get(kSettingKey, false)) return nullptr;
    // A known id keeps its single entry, so PublishedIds shows no duplicate after a replacement.
    if (IsPublishedLocked(id)) {
      replaces = true;
    } else {
      published_.push_back(id);
    }
  }
  if (replaces) lights_.Remove(id);
  return Publish(light) ? light : nullptr;
}

bool MockPairingMode::Publish(const std::shared_ptr<ILight>& light) {
  if (!light) throw ArgumentNullError("light");
  lights_.Add(light);
  const std::string id = light->Id();
  bool still_published;
  {
    std::lock_guard lock(mu_);
    // A switch-off before this check has cleared the id, so the light is removed here. One that
    // comes after it finds the light already added and removes it itself.
    still_published = IsPublishedLocked(id);
  }
  if (!still_published) lights_.Remove(id);
  return still_published;
}

bool MockPairingMode::SignInCloud() {
  {
    std::lock_guard lock(mu_);
    if (!settings_.Get(kSettingKey, false)) return false;
    cloud_signed_in_.store(true);
    // The ids are recorded under the same lock as the setting check, so a later switch-off
    // collects all of them. Signing in twice adds no second entry.
    for (int n = 1; n <= kCloudLightCount; ++n) {
      const std::string id = CloudLightId(n);
      if (!IsPublishedLocked(id)) published_.push_back(id);
    }
  }
  bool all = true;
  for (int n = 1; n <= kCloudLightCount; ++n) {
    // Publish stands left of the && so that the remaining lights are still published after one has
    // failed.
    all = Publish(Create(LightBrand::Amaran, CloudLightId(n), CloudLightName(n))) && all;
  }
  return all;
}

void MockPairingMode::SignOutCloud() {
  cloud_signed_in_.store(false);
  for (int n = 1; n <= kCloudLightCount; ++n) {
    const std::string id = CloudLightId(n);
    {
      std::lock_guard lock(mu_);
      // The id goes before the light, so a concurrent Publish that looks it up afterwards
      // withdraws its own light.
      std::erase(published_, id);
    }
    lights_.Remove(id);
  }
}

std::vector<ImportedLight> MockPairingMode::CloudLights() const {
  std::vector<ImportedLight> out;
  if (!cloud_signed_in_.load()) return out;
  for (int n = 1; n <= kCloudLightCount; ++n)
    out.push_back({CloudLightName(n), LightIcon::Default});
  return out;
}

std::vector<std::string> MockPairingMode::PublishedIds() const {
  std::lock_guard lock(mu_);
  return published_;
}

std::string MockPairingMode::CloudLightName(int n) {
  return "Mock amaran Verge Max " + std::to_string(n);
}

std::string MockPairingMode::CloudLightId(int n) { return "mock-cloud-" + std::to_string(n); }

std::vector<std::uint8_t> MockPairingMode::GodoxManufacturerData() {
  return {0x4B, 0x43, 0x4F, 0x4D, 0x00, 0x00, 0xA1, 0x00, 0xD9, 0x44, 0x01,
          0x00, 0xFF, 0xFF, 0x57, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
}

// Touches no shared state and publishes nothing. The brand only selects the kind and is not passed
// on to the light.
std::shared_ptr<MockLightBase> MockPairingMode::Create(LightBrand brand, std::string id,
                                                       std::string name) {
  const MockKind k = KindFor(brand);
  std::shared_ptr<MockLightBase> light;
  switch (k.kind) {
    case MockKind::WhitePanel:
      light =
          std::make_shared<MockWhitePanelLight>(std::move(id), std::move(name), k.range, k.start);
      break;
    case MockKind::FullColour:
      light =
          std::make_shared<MockFullColourLight>(std::move(id), std::move(name), k.range, k.start);
      break;
    case MockKind::Mixer:
      light = std::make_shared<MockMixerLight>(std::move(id), std::move(name), k.range, k.start);
      break;
  }
  return light;
}

}  // namespace lumora::core
