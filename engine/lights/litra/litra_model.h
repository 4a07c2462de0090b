// What the driver knows of each supported Litra model: its name, where its light feature sits,
// its output and temperature ranges, its icon and connectivity, and the product id its light id
// is made from (both product ids of a Beam LX give one light).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/model/light_enums.h"

namespace lumora::litra {

struct LitraModel {
  static constexpr int kVendorId = 0x046D;

  int ProductId = 0;
  std::string Name;
  // The index of HID++ feature 0x1990 (power, brightness, temperature) on this model; fixed, never
  // looked up on the device.
  std::uint8_t FeatureIndex = 0;
  int MinLumen = 0;
  int MaxLumen = 0;
  int MinKelvin = 0;
  int MaxKelvin = 0;
  core::LightIcon Icon = core::LightIcon::Default;
  core::Connectivity Connectivity = core::Connectivity::Usb;
  int IdentityProductId = 0;

  // The row of the model table for the product id (vendor 0x046D implied), or none.
  static std::optional<LitraModel> ByProductId(int product_id);
  // Whether the product id lies in the Litra blocks 0xB9xx or 0xC9xx.
  static bool IsInLitraBlock(int product_id);

  friend bool operator==(const LitraModel&, const LitraModel&) = default;
};

}  // namespace lumora::litra
