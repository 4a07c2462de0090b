/*
 * Builds addresses in two ways. Product pages join the maker's site with a fixed path and go
 * through campaign tagging. Brand and guide pages are looked up in a built-in table first and
 * returned untagged; a setting can replace a listed address but can't add a key.
 */
#include "engine/native/capi/web_link_adapter.h"

#include <array>
#include <optional>
#include <utility>

#include "engine/native/capi/link_tagging.h"

namespace lumora::capi {
namespace {

using Address = std::pair<std::string_view, std::string_view>;

constexpr char kTinyTuyaWizard[] =
    "https://github.com/jasonacox/tinytuya#setup-wizard---getting-local-keys";

constexpr std::array<Address, 7> kBrandPages = {{
    {"amaran", "https://help.amarancreators.com/"},
    {"elgato", "https://help.elgato.com/hc/en-us"},
    {"godox", "https://www.godox.com/user-guides/"},
    {"razer", "https://mysupport.razer.com/"},
    {"tuya", kTinyTuyaWizard},
    {"hue", "https://www.philips-hue.com/support"},
    {"homeassistant", "https://www.home-assistant.io/docs/authentication/#managing-account-access"},
}};

// Kept apart from the brand table so that each function accepts only its own keys: "tinytuya"
// leads to the same page as the brand "tuya", but is no brand key itself.
constexpr std::array<Address, 2> kGuidePages = {{
    {"platform", "https://platform.tuya.com/"},
    {"tinytuya", kTinyTuyaWizard},
}};

// Compares keys exactly, case included. The returned view points at a string constant, so it stays
// valid after the call.
template <std::size_t N>
std::optional<std::string_view> Find(const std::array<Address, N>& table, std::string_view key) {
  for (const auto& [name, address] : table) {
    if (name == key) return address;
  }
  return std::nullopt;
}

}  // namespace

std::string WebLinkAdapter::BrandKey(std::string_view brand_key) {
  return "Links_Brand_" + std::string(brand_key);
}

std::string WebLinkAdapter::GuideKey(std::string_view guide_key) {
  return "Links_Guide_" + std::string(guide_key);
}

std::string WebLinkAdapter::MakerPage(std::string_view path_and_fragment) const {
  std::string site = settings_.Get(kMakerSiteKey, std::string(kDefaultMakerSite));
  while (!site.empty() && site.back() == '/') site.pop_back();
  return LinkTagging::TrackingUri(site + std::string(path_and_fragment));
}

std::string WebLinkAdapter::Changelog() const { return MakerPage("/support/lumora/release-notes"); }
std::string WebLinkAdapter::Help() const { return MakerPage("/support/lumora"); }
std::string WebLinkAdapter::Privacy() const { return MakerPage("/privacy"); }
std::string WebLinkAdapter::Terms() const { return MakerPage("/terms#terms-eula"); }
std::string WebLinkAdapter::Community() const { return MakerPage("/#kivo-community"); }

std::string WebLinkAdapter::BrandSupport(std::string_view brand_key) const {
  const auto address = Find(kBrandPages, brand_key);
  // Leaves before the settings are read, so a stored "Links_Brand_" entry for an unlisted brand
  // has no effect.
  if (!address) return {};
  return settings_.Get(BrandKey(brand_key), std::string(*address));
}

std::string WebLinkAdapter::GuideLink(std::string_view guide_key) const {
  const auto address = Find(kGuidePages, guide_key);
  if (!address) return {};
  return settings_.Get(GuideKey(guide_key), std::string(*address));
}

}  // namespace lumora::capi
