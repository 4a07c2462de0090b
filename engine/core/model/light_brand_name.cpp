/*
 * Turns a light brand into the text shown to the user, alone or joined with a model name.
 */
#include "engine/core/model/light_brand_name.h"

#include <array>
#include <string_view>

#include "engine/core/model/unicode_text.h"

namespace lumora::core {

std::string LightBrandName::For(LightBrand brand) {
  // The order must match the numbers of LightBrand, since the brand's number is the index: 3 gives
  // "Elgato", while 13 is past the end and comes back as "13".
  static constexpr std::array<std::string_view, 13> kNames = {
      "Screen", "Mock",  "amaran", "Elgato",      "Logi",           "Razer",     "Neewer",
      "Group",  "Godox", "WLED",   "Philips Hue", "Home Assistant", "Smart Life"};
  const int n = static_cast<int>(brand);
  if (n >= 0 && n < static_cast<int>(kNames.size())) {
    return std::string(kNames[static_cast<std::size_t>(n)]);
  }
  return std::to_string(n);
}

std::string LightBrandName::ForModel(LightBrand brand, const std::optional<std::string>& model) {
  if (!model || IsUnicodeBlank(*model)) return For(brand) + " light";
  return For(brand) + " " + *model;
}

}  // namespace lumora::core
