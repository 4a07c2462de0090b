/*
 * Pins down the id format and the length limits at which manufacturer data starts to yield an
 * address and then a radio id.
 */
#include "engine/lights/godox/godox_light_id.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/model/argument_error.h"

namespace lumora::godox {
namespace {

TEST(GodoxLightIdTest, FromAddress) {
  EXPECT_EQ(GodoxLightId::From("a4:c1:38:5a:3c:11"), "godox-A4C1385A3C11");
  EXPECT_EQ(GodoxLightId::From("A4C1385A3C11"), "godox-A4C1385A3C11");
  // Empty, spaces and other whitespace must all be refused, with the parameter named in the error.
  for (const char* blank : {"", "   ", "\t\n"}) {
    try {
      GodoxLightId::From(blank);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << blank;
    } catch (const core::ArgumentError& e) {
      EXPECT_EQ(e.ParamName(), "macAddress");
    }
  }
}

TEST(GodoxLightIdTest, ManufacturerData) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::optional<std::string> mac;
    std::optional<std::uint16_t> radio;
  };
  // Lengths 5, 6, 9, 10 and 11 sit on both sides of the two limits: six bytes give the address,
  // ten also the radio id. A1 00 read low byte first is 161.
  const std::vector<Case> cases = {
      {{0x11, 0x3C, 0x5A, 0x38, 0xC1}, std::nullopt, std::nullopt},
      {{0x11, 0x3C, 0x5A, 0x38, 0xC1, 0xA4}, "A4:C1:38:5A:3C:11", std::nullopt},
      {{0x11, 0x3C, 0x5A, 0x38, 0xC1, 0xA4, 0xA1, 0x00, 0x00}, "A4:C1:38:5A:3C:11", std::nullopt},
      {{0x11, 0x3C, 0x5A, 0x38, 0xC1, 0xA4, 0xA1, 0x00, 0x00, 0x00}, "A4:C1:38:5A:3C:11", 161},
      {{1, 2, 3, 4, 5, 6, 0x34, 0x12, 0, 0, 0}, "06:05:04:03:02:01", 0x1234},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GodoxLightId::MacFromManufacturerData(c.data), c.mac) << c.data.size();
    EXPECT_EQ(GodoxLightId::RadioIdFromManufacturerData(c.data), c.radio) << c.data.size();
  }
}

}  // namespace
}  // namespace lumora::godox
