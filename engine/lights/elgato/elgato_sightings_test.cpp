/*
 * Checks the sighting payloads mostly through their JSON text, which pins field names, field order
 * and explicit nulls together. The inputs are built by hand, so no device is needed.
 */
#include "engine/lights/elgato/elgato_sightings.h"

#include <gtest/gtest.h>

#include "engine/base/json/json_reader.h"

namespace lumora::elgato {
namespace {

TEST(ElgatoSightingsTest, AccessoryPayloadFromDeviceAndInfo) {
  AccessoryInfo info;
  info.ProductName = "Elgato Key Light";
  info.HardwareBoardType = 53;
  // The number 3 is there to be skipped; the two strings around it keep their order in the
  // expected text.
  info.Features = json::Parse(R"(["lights",3,"wifi"])");
  const ElgatoDevice device{.BoardType = 53, .AdvertisedModel = "Elgato Key Light"};
  const auto payload = ElgatoSightings::Accessory(device, info);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->ToJson(),
            R"({"format":"elgato.accessory","product_name":"Elgato Key Light",)"
            R"("hardware_board_type":53,)"
            R"("firmware_version":null,"firmware_build_number":null,"features":["lights","wifi"],)"
            R"("md":"Elgato Key Light","pv":null,"dt":53})");
  // With no info and a default device all eight fields are absent, and the result is a null
  // pointer, not an empty record.
  EXPECT_FALSE(ElgatoSightings::Accessory(ElgatoDevice{}, std::nullopt));
}

TEST(ElgatoSightingsTest, FeaturesOnlyFromAnArray) {
  AccessoryInfo info;
  // A bare string is valid JSON but no array, so it counts as no feature list at all.
  info.Features = boost::json::value("lights");
  EXPECT_FALSE(ElgatoSightings::Features(info));
  EXPECT_FALSE(ElgatoSightings::Features(std::nullopt));
  // Seventeen usable names, one above the limit, so exactly one must be cut.
  info.Features =
      json::Parse(R"(["a","b","c","d","e","f","g","h","i","j","k","l","m","n","o","p","q"])");
  const auto payload = ElgatoSightings::Accessory(ElgatoDevice{}, info);
  EXPECT_EQ(payload->features->size(), 16u);
}

TEST(ElgatoSightingsTest, UsbPayloadWritesHexIdsAndUsagePages) {
  // The upper halves are FF00 and 000C. The payload lists 000C first, so the expected order
  // differs from the input order.
  const auto payload =
      ElgatoSightings::Usb(std::vector<std::uint32_t>{0xFF000001u, 0x000C0001u}, std::nullopt);
  EXPECT_EQ(payload->ToJson(),
            R"({"format":"elgato.usb","vid":"0FD9","pid":"00BC","usage_pages":["000C","FF00"],)"
            R"("product_name":null,)"
            R"("hardware_board_type":null,"firmware_version":null,"firmware_build_number":null,)"
            R"("features":null})");
}

}  // namespace
}  // namespace lumora::elgato
