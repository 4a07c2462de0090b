/*
 * Looks a product name up in one fixed table, comparing whole names without regard to case, and
 * tells the USB-only model by its board type.
 */
#include "engine/lights/elgato/elgato_model.h"

#include <array>

#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/ascii_case.h"

namespace lumora::elgato {

namespace {

using core::LightIcon;

const std::array<ElgatoModel, 6>& Table() {
  // The USB-only row must stay first, because UsbOnly() returns the front of this table.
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
  if (text::StartsWithIgnoreAsciiCase(name, "Elgato")) {
    // Six is the length of "Elgato"; the second trim drops the blank behind it, so " eLGaTo key
    // LIGHT air " is compared as "key LIGHT air". A bare "Elgato" becomes empty and matches no
    // row.
    name = text::TrimAsciiSpace(name.substr(6));
  }
  for (const ElgatoModel& model : Table()) {
    if (text::EqualsIgnoreAsciiCase(model.Name, name)) return model;
  }
  return std::nullopt;
}

}  // namespace lumora::elgato
