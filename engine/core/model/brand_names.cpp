/*
 * Keeps brand names in a small list that is filled and checked at construction and then only
 * searched. Both constructors add names through the same checked step.
 */
#include "engine/core/model/brand_names.h"

#include <stdexcept>

#include "engine/core/model/unicode_text.h"

namespace lumora::core {
namespace {

constexpr BrandName kCoreBrands[] = {
    {LightBrand::Screen, "Screen"},
    {LightBrand::Mock, "Mock"},
    {LightBrand::Group, "Group"},
};

}  // namespace

BrandNames::BrandNames() {
  for (const BrandName& brand : kCoreBrands) Name(brand);
}

// Core's names go in first, so a given name that contradicts one of them is the one that throws.
BrandNames::BrandNames(std::span<const BrandName> brands) : BrandNames() {
  for (const BrandName& brand : brands) Name(brand);
}

void BrandNames::Name(BrandName brand) {
  const std::string number = std::to_string(static_cast<int>(brand.brand));
  if (IsUnicodeBlank(brand.name)) {
    throw std::invalid_argument("The brand " + number + " is given no name.");
  }
  for (const auto& [known, name] : names_) {
    if (known != brand.brand) continue;
    if (name != brand.name) {
      throw std::invalid_argument("The brand " + number + " is named both \"" + name +
                                  "\" and \"" + std::string(brand.name) + "\".");
    }
    // The same brand with the same name again is accepted and not stored twice.
    return;
  }
  names_.emplace_back(brand.brand, std::string(brand.name));
}

std::string BrandNames::For(LightBrand brand) const {
  for (const auto& [known, name] : names_) {
    if (known == brand) return name;
  }
  // An unnamed brand still gives a usable text: value 42 becomes "42", and "42 light" without a
  // model.
  return std::to_string(static_cast<int>(brand));
}

std::string BrandNames::ForModel(LightBrand brand, const std::optional<std::string>& model) const {
  return ModelName(For(brand), model);
}

std::string BrandNames::ModelName(std::string_view brand_name,
                                  const std::optional<std::string>& model) {
  // A blank model counts as none, so no name ends in mere spaces.
  if (!model || IsUnicodeBlank(*model)) return std::string(brand_name) + " light";
  return std::string(brand_name) + " " + *model;
}

}  // namespace lumora::core
