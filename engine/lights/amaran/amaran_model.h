// What an amaran product is, from its five-character product code: the compiled-in catalogue of
// products, and the model the driver uses for a code. Built once on first use, then only read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/light_enums.h"

namespace lumora::amaran {

enum class AmaranModes : int {
  None = 0,
  Cct = 1,
  Hsi = 2,
  Rgb = 4,
  SystemEffects = 8,
  Music = 16,
  Picker = 32,
  Program = 64,
  All = 127,
};

constexpr AmaranModes operator|(AmaranModes a, AmaranModes b) {
  return static_cast<AmaranModes>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasMode(AmaranModes set, AmaranModes mode) {
  return (static_cast<int>(set) & static_cast<int>(mode)) == static_cast<int>(mode);
}

struct CatalogueRow {
  std::string Code;
  std::string ProductName;
  double MinKelvin = 0;
  double MaxKelvin = 0;
  bool HasColour = false;
  std::int32_t TintSteps = 0;

  friend bool operator==(const CatalogueRow& a, const CatalogueRow& b);
  std::string ToString() const;
};

class AmaranModel {
 public:
  std::optional<std::string> Name;
  double MinKelvin = 2700;
  double MaxKelvin = 6500;
  core::LightIcon Icon = core::LightIcon::Default;
  AmaranModes Modes = AmaranModes::Cct;
  bool HasTint = false;
  bool HasFan = false;
  std::optional<std::pair<double, double>> BoostRange;
  std::optional<std::string> BoostMinimumFirmware;
  std::vector<std::string> Effects;

  // A fixed-white product.
  bool IsDaylight() const { return MinKelvin == MaxKelvin; }

  friend bool operator==(const AmaranModel& a, const AmaranModel& b);
  std::string ToString() const;

  // A fresh copy of the 97 rows, in catalogue order.
  static std::vector<CatalogueRow> Catalogue();
  // Ordinal, case-sensitive.
  static const std::map<std::string, CatalogueRow, std::less<>>& ByCode();
  static const std::set<std::string, std::less<>>& FullySupportedCodes();
  static const std::vector<std::string>& SystemEffectNames();
  // The one model of every uncatalogued code; compare by pointer to tell it apart.
  static const std::shared_ptr<const AmaranModel>& Fallback();
  // Never fails; a new model per call for a catalogued code, `Fallback()` otherwise.
  static std::shared_ptr<const AmaranModel> ForCode(std::optional<std::string_view> code);
};

}  // namespace lumora::amaran
