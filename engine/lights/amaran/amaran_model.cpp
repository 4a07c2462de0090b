#include "engine/lights/amaran/amaran_model.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/lights/amaran/amaran_log_text.h"

namespace lumora::amaran {
namespace {

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

const char* Flag(bool b) { return b ? "True" : "False"; }

constexpr std::string_view kBrandWord = "amaran ";

}  // namespace

bool operator==(const CatalogueRow& a, const CatalogueRow& b) {
  return a.Code == b.Code && a.ProductName == b.ProductName &&
         SameNumber(a.MinKelvin, b.MinKelvin) && SameNumber(a.MaxKelvin, b.MaxKelvin) &&
         a.HasColour == b.HasColour && a.TintSteps == b.TintSteps;
}

std::string CatalogueRow::ToString() const {
  return "CatalogueRow { Code = " + Code + ", ProductName = " + ProductName +
         ", MinKelvin = " + NumberText(MinKelvin) + ", MaxKelvin = " + NumberText(MaxKelvin) +
         ", HasColour = " + Flag(HasColour) + ", TintSteps = " + std::to_string(TintSteps) + " }";
}

bool operator==(const AmaranModel& a, const AmaranModel& b) {
  auto same_boost = [](const auto& x, const auto& y) {
    if (x.has_value() != y.has_value()) return false;
    return !x || (SameNumber(x->first, y->first) && SameNumber(x->second, y->second));
  };
  return a.Name == b.Name && SameNumber(a.MinKelvin, b.MinKelvin) &&
         SameNumber(a.MaxKelvin, b.MaxKelvin) && a.Icon == b.Icon && a.Modes == b.Modes &&
         a.HasTint == b.HasTint && a.HasFan == b.HasFan && same_boost(a.BoostRange, b.BoostRange) &&
         a.BoostMinimumFirmware == b.BoostMinimumFirmware && a.Effects == b.Effects;
}

std::string AmaranModel::ToString() const {
  const std::string effects = fmt::format("{}", fmt::join(Effects, ", "));
  return "AmaranModel { Name = " + Name.value_or("") + ", MinKelvin = " + NumberText(MinKelvin) +
         ", MaxKelvin = " + NumberText(MaxKelvin) + ", Icon = " + core::ToString(Icon) +
         ", Modes = " + std::to_string(static_cast<int>(Modes)) + ", HasTint = " + Flag(HasTint) +
         ", HasFan = " + Flag(HasFan) + ", BoostRange = " +
         (BoostRange
              ? "(" + NumberText(BoostRange->first) + ", " + NumberText(BoostRange->second) + ")"
              : std::string()) +
         ", BoostMinimumFirmware = " + BoostMinimumFirmware.value_or("") + ", Effects = [" +
         effects + "] }";
}

std::vector<CatalogueRow> AmaranModel::Catalogue() {
  return {
      {"00005", "LS C300d II", 5600, 5600, false, 0},
      {"00015", "LS 50d", 2700, 6500, false, 0},
      {"00025", "LS 50x", 2700, 6500, false, 0},
      {"00035", "LS 150x", 2700, 6500, false, 0},
      {"00045", "LS 300x", 2700, 6500, false, 0},
      {"00055", "LS 600d Pro", 5600, 5600, false, 0},
      {"00065", "LS 1500d", 2700, 6500, false, 0},
      {"00075", "LS 60d", 5600, 5600, false, 0},
      {"00085", "LS 60x", 2700, 6500, false, 0},
      {"00095", "LS 600x", 2700, 6500, false, 0},
      {"000B5", "LS 350d", 2700, 6500, false, 0},
      {"000C5", "LS 600d", 5600, 5600, false, 0},
      {"000D5", "LS 600X Pro", 2700, 6500, false, 0},
      {"000E5", "LS 1200d Pro", 5600, 5600, false, 0},
      {"000F5", "MT Pro", 2000, 10000, true, 10},
      {"000G5", "LS 600c Pro", 2300, 10000, true, 10},
      {"000I5", "LS 1500x Pro", 2700, 6500, false, 0},
      {"000J5", "Electro Storm XT26", 2700, 6500, false, 5},
      {"000K5", "Electro Storm CS15", 2000, 10000, true, 10},
      {"000L5", "LS 600c Pro II", 2300, 10000, true, 10},
      {"000M5", "STORM 1200x", 2500, 10000, false, 0},
      {"000N5", "STORM 80c", 1800, 20000, true, 0},
      {"000P5", "STORM 1000c", 1800, 20000, true, 0},
      {"000Q5", "STORM 400x", 2500, 10000, false, 0},
      {"000R5", "STORM XT52", 2500, 10000, true, 0},
      {"000S5", "STORM 700x", 2500, 10000, true, 0},
      {"000T5", "STORM CS32", 1800, 20000, true, 0},
      {"02005", "Nova P300c", 2000, 10000, true, 10},
      {"02035", "Nova P600C", 2000, 10000, true, 10},
      {"02065", "NOVA II 2x1", 1800, 20000, true, 0},
      {"02075", "NOVA 9\u00B0 2\u00D71", 1800, 20000, true, 0},
      {"02085", "NOVA II 1x1", 1800, 20000, true, 0},
      {"04005", "B7c", 2000, 10000, true, 10},
      {"05005", "MC", 3200, 6500, true, 0},
      {"05006", "MC", 3200, 6500, true, 0},
      {"05007", "MC", 3200, 6500, true, 0},
      {"05008", "MC", 3200, 6500, true, 0},
      {"05010", "MC Pro", 2000, 10000, true, 0},
      {"07006", "INFINIBAR PB3", 2000, 10000, true, 10},
      {"07007", "INFINIBAR PB6", 2000, 10000, true, 10},
      {"07008", "INFINIBAR PB12", 2000, 10000, true, 10},
      {"09005", "INFINIMAT 4", 2000, 10000, true, 10},
      {"09015", "INFINIMAT 16", 2000, 10000, true, 10},
      {"20005", "SGC-H60", 2700, 6500, false, 0},
      {"20015", "SGC-H120", 2700, 6500, false, 0},
      {"20025", "SGC-P60", 2700, 6500, false, 0},
      {"20035", "SGC-P120", 2700, 6500, false, 0},
      {"40005", "amaran P60x", 3200, 6500, false, 0},
      {"40015", "amaran P60c", 2500, 7500, true, 10},
      {"40025", "amaran 100d", 5600, 5600, false, 0},
      {"40035", "amaran 100x", 2700, 6500, false, 0},
      {"40045", "amaran 200d", 5600, 5600, false, 0},
      {"40055", "amaran 200x", 2700, 6500, false, 0},
      {"40065", "amaran COB 60d", 5600, 5600, false, 0},
      {"40075", "amaran COB 60x", 2700, 6500, false, 0},
      {"40085", "amaran T2c", 2500, 7500, true, 10},
      {"40095", "amaran T4c", 2500, 7500, true, 10},
      {"400A5", "amaran F7c", 2700, 6500, false, 0},
      {"400B5", "amaran F21x", 2500, 7500, false, 0},
      {"400C5", "amaran F21c", 2500, 7500, true, 10},
      {"400D5", "amaran F22x", 2500, 7500, false, 0},
      {"400E5", "amaran F22c", 2500, 7500, true, 10},
      {"400F5", "amaran SM5c", 3200, 6500, true, 10},
      {"400G5", "amaran PT1c", 2700, 10000, true, 10},
      {"400H5", "amaran PT2c", 2700, 10000, true, 10},
      {"400I5", "amaran PT4c", 2700, 10000, true, 10},
      {"400J5", "amaran 150c", 2500, 7500, true, 10},
      {"400K5", "amaran 300c", 2500, 7500, true, 10},
      {"400L5", "amaran 60d S", 5600, 5600, false, 0},
      {"400M5", "amaran 60x S", 2700, 6500, false, 0},
      {"400N5", "amaran 100d S", 5600, 5600, false, 0},
      {"400O5", "amaran 100x S", 2700, 6500, false, 0},
      {"400P5", "amaran 200d S", 5600, 5600, false, 0},
      {"400Q5", "amaran 200x S", 2700, 6500, false, 0},
      {"400R5", "amaran 200c", 2500, 7500, true, 10},
      {"400S5", "amaran P40x", 2700, 6500, false, 0},
      {"400T5", "amaran Ace 25x", 2700, 6500, false, 0},
      {"400U5", "amaran Ace 25c", 2300, 10000, true, 10},
      {"400V5", "amaran Go", 2700, 6500, false, 0},
      {"400W5", "amaran Pano 60c", 2300, 10000, true, 10},
      {"400X5", "amaran Pano 120c", 2300, 10000, true, 10},
      {"400Y5", "amaran Verge", 2700, 6500, false, 0},
      {"400Z5", "amaran Verge Max", 2700, 6500, false, 0},
      {"40105", "amaran Tag RX", 2700, 6500, false, 0},
      {"40115", "amaran Tag TX", 2700, 6500, false, 0},
      {"40145", "amaran Ray 60c", 2300, 10000, true, 10},
      {"40165", "amaran Ray 120c", 2300, 10000, true, 10},
      {"40185", "amaran Ray 360c", 2300, 10000, true, 10},
      {"40195", "amaran 300x", 2700, 6500, false, 0},
      {"401A5", "amaran Ray 660c", 2300, 10000, true, 10},
      {"401B5", "amaran Halo 60x", 2700, 6500, false, 0},
      {"401C5", "amaran Halo 100x", 2700, 6500, false, 0},
      {"401D5", "amaran Halo 200x", 2700, 6500, false, 0},
      {"401E5", "amaran Halo 300x", 2700, 6500, false, 0},
      {"401F5", "amaran Halo 600x", 2700, 6500, false, 0},
      {"EM005", "Motorized Yoke", 2700, 6500, false, 0},
      {"EM015", "Motorized F14 Fresnel", 2700, 6500, false, 0},
  };
}

const std::map<std::string, CatalogueRow, std::less<>>& AmaranModel::ByCode() {
  static const auto* const by_code = [] {
    auto* map = new std::map<std::string, CatalogueRow, std::less<>>();
    for (auto& row : Catalogue()) map->emplace(row.Code, row);
    return map;
  }();
  return *by_code;
}

const std::set<std::string, std::less<>>& AmaranModel::FullySupportedCodes() {
  static const auto* const codes =
      new std::set<std::string, std::less<>>{"400Z5", "400Y5", "400U5", "40085"};
  return *codes;
}

const std::vector<std::string>& AmaranModel::SystemEffectNames() {
  static const auto* const names = new std::vector<std::string>{
      "cop_car",   "explosion",    "faulty_bulb", "fire",   "fireworks", "lightning",
      "paparazzi", "party_lights", "pulsing",     "strobe", "tv",        "welding"};
  return *names;
}

const std::shared_ptr<const AmaranModel>& AmaranModel::Fallback() {
  static const auto* const fallback =
      new std::shared_ptr<const AmaranModel>(std::make_shared<const AmaranModel>());
  return *fallback;
}

std::shared_ptr<const AmaranModel> AmaranModel::ForCode(std::optional<std::string_view> code) {
  const std::string_view key = code.value_or(std::string_view());
  const auto& by_code = ByCode();
  const auto found = by_code.find(key);
  if (found == by_code.end()) return Fallback();
  const CatalogueRow& row = found->second;

  auto model = std::make_shared<AmaranModel>();
  model->MinKelvin = row.MinKelvin;
  model->MaxKelvin = row.MaxKelvin;
  model->Icon = key == "400Z5" ? core::LightIcon::AmaranVergeMax : core::LightIcon::Default;
  if (!FullySupportedCodes().contains(key)) return model;

  std::string_view name = row.ProductName;
  if (name.starts_with(kBrandWord)) name.remove_prefix(kBrandWord.size());
  model->Name = std::string(name);
  model->Modes = row.HasColour ? AmaranModes::Cct | AmaranModes::Hsi : AmaranModes::Cct;
  model->HasTint = row.TintSteps > 0;
  if (key == "400U5") {
    model->Modes = AmaranModes::All;
    model->HasFan = true;
    model->BoostRange = std::pair<double, double>(4000, 5000);
    model->BoostMinimumFirmware = "1.5";
    model->Effects = SystemEffectNames();
  }
  return model;
}

}  // namespace lumora::amaran
