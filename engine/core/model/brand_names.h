// The names of light brands as the user sees them. Core names its own brands (the screen, mock
// lights, groups); a maker names its own brand in its declaration, and the facade hands the whole
// lookup to the parts of core that name lights.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/light_enums.h"

namespace lumora::core {

// One brand and its display name ("Philips Hue").
struct BrandName {
  LightBrand brand = LightBrand::Mock;
  std::string_view name;
};

class BrandNames {
 public:
  // Core's own brands only.
  BrandNames();
  // Core's own brands and the given ones. Throws std::invalid_argument for a blank name, a brand
  // given two different names or one of core's own brands named otherwise.
  explicit BrandNames(std::span<const BrandName> brands);

  // "Philips Hue", "Smart Life", ...; a brand nobody named gives its decimal number.
  std::string For(LightBrand brand) const;
  // "Elgato Key Light Air", or "Elgato light" when the model is none, empty or blank.
  std::string ForModel(LightBrand brand, const std::optional<std::string>& model) const;
  // The same for a brand named `brand_name`.
  static std::string ModelName(std::string_view brand_name,
                               const std::optional<std::string>& model);

 private:
  void Name(BrandName brand);

  std::vector<std::pair<LightBrand, std::string>> names_;
};

}  // namespace lumora::core
