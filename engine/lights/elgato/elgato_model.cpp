#include "engine/lights/elgato/elgato_model.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/base/text/ascii_blank.h"

namespace lumora::elgato {

namespace {

using core::LightIcon;

const std::array<ElgatoModel, 6>& Table() {
  static const std::array<ElgatoModel, 6> table = {{
      {"Key Light Air MK.2", LightIcon::Default, ElgatoModel::kUsbOnlyBoardType},
      {"Key Light Air", LightIcon::ElgatoKeyLightAir, std::nullopt},
      {"Key Light Mini", LightIcon::Default, std::nullopt},
      {"Key Light Neo", LightIcon::ElgatoKeyLightNeo, std::nullopt},
      {"Ring Light", LightIcon::ElgatoRingLight, std::nullopt},
      {"Key Light", LightIcon::Default, std::nullopt},
  }};
  return table;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const ElgatoModel> ElgatoModel::Known() { return Table(); }

bool ElgatoModel::IsUsbOnly(std::optional<int> board_type) {
  return board_type.has_value() && *board_type == kUsbOnlyBoardType;
}

std::optional<ElgatoModel> ElgatoModel::ForProductName(
    std::optional<std::string_view> product_name) {
  if (!product_name) return std::nullopt;
  std::string_view name = text::TrimAsciiSpace(*product_name);
  if (name.empty()) return std::nullopt;
  if (name.size() >= 6 && EqualsIgnoreCase(name.substr(0, 6), "Elgato")) {
    name = text::TrimAsciiSpace(name.substr(6));
  }
  for (const ElgatoModel& model : Table()) {
    if (EqualsIgnoreCase(model.Name, name)) return model;
  }
  return std::nullopt;
}

}  // namespace lumora::elgato
