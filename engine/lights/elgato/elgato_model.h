// The Elgato models the engine knows, found by product name, and the one model driven over USB
// only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/model/light_enums.h"

namespace lumora::elgato {

struct ElgatoModel {
  static constexpr int kUsbOnlyBoardType = 214;

  std::string Name;
  core::LightIcon Icon = core::LightIcon::Default;
  std::optional<int> BoardType;

  // In search order.
  static std::span<const ElgatoModel> Known();
  // True only for a given board type equal to that of "Key Light Air MK.2".
  static bool IsUsbOnly(std::optional<int> board_type);
  // The product name without a leading "Elgato", matched ignoring case; none when none matches.
  static std::optional<ElgatoModel> ForProductName(std::optional<std::string_view> product_name);
  static const ElgatoModel& UsbOnly() { return Known().front(); }

  friend bool operator==(const ElgatoModel&, const ElgatoModel&) = default;
};

}  // namespace lumora::elgato
