#include "engine/lights/litra/litra_model.h"

#include <array>

namespace lumora::litra {
namespace {

using core::Connectivity;
using core::LightIcon;

const std::array<LitraModel, 5>& Table() {
  static const std::array<LitraModel, 5> table{{
      {0xC900, "Litra Glow", 4, 20, 250, 2700, 6500, LightIcon::LitraGlow, Connectivity::Usb,
       0xC900},
      {0xC901, "Litra Beam", 4, 30, 400, 2700, 6500, LightIcon::LitraBeam, Connectivity::Usb,
       0xC901},
      {0xB901, "Litra Beam", 4, 30, 400, 2700, 6500, LightIcon::LitraBeam, Connectivity::Usb,
       0xB901},
      {0xC903, "Litra Beam LX", 6, 30, 400, 2700, 6500, LightIcon::LitraBeam, Connectivity::Usb,
       0xC903},
      // The Beam LX over Bluetooth: its identity stays the USB product id.
      {0xB903, "Litra Beam LX", 6, 30, 400, 2700, 6500, LightIcon::LitraBeam,
       Connectivity::Bluetooth, 0xC903},
  }};
  return table;
}

}  // namespace

std::optional<LitraModel> LitraModel::ByProductId(int product_id) {
  for (const LitraModel& m : Table()) {
    if (m.ProductId == product_id) return m;
  }
  return std::nullopt;
}

bool LitraModel::IsInLitraBlock(int product_id) {
  const int block = product_id >> 8;
  return block == 0xB9 || block == 0xC9;
}

}  // namespace lumora::litra
