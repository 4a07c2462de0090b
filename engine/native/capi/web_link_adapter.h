// The web addresses the app opens: the maker's pages of the product, tagged for the campaign, and
// the outside support pages of the light brands and the Tuya key guides. Every address is an
// engine setting ("Links_" and a name) whose default is the built-in one, read on every call.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/settings/settings_service.h"

namespace lumora::capi {

class WebLinkAdapter {
 public:
  // The maker's site without a trailing "/"; the product's pages hang below it.
  static constexpr char kMakerSiteKey[] = "Links_MakerSite";
  static constexpr char kDefaultMakerSite[] = "https://www.kivo.com";

  // The settings must outlive the links.
  explicit WebLinkAdapter(core::ISettingsService& settings) : settings_(settings) {}

  std::string Changelog() const;
  std::string Help() const;
  std::string Privacy() const;
  std::string Terms() const;
  std::string Community() const;
  // Exact keys; an empty string for any other.
  std::string BrandSupport(std::string_view brand_key) const;
  std::string GuideLink(std::string_view guide_key) const;

  // The setting key of a brand's or guide's address: "Links_Brand_elgato", "Links_Guide_platform".
  static std::string BrandKey(std::string_view brand_key);
  static std::string GuideKey(std::string_view guide_key);

 private:
  std::string MakerPage(std::string_view path_and_fragment) const;

  core::ISettingsService& settings_;
};

}  // namespace lumora::capi
