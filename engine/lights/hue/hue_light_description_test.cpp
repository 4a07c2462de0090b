/*
 * Checks the description functions with tables of small hand-built resources. Device, Zigbee and
 * Light make minimal records, and each test switches on just the fields it is about. Ids, names
 * and mirek ranges are read from the spec that SpecFor returns, while model names, limited data,
 * availability and the payload go through their own functions. The functions keep no state, so
 * rows don't affect each other.
 */
#include "engine/lights/hue/hue_light_description.h"

#include <gtest/gtest.h>

namespace lumora::hue {
namespace {

constexpr char kBridge[] = "001788fffe123456";

// The Zigbee service is appended to each device, so the id cases also prove that SpecFor counts
// services of type "light" only. Otherwise a device with one light would get a position suffix.
HueDeviceResource Device(std::vector<std::string> lights, std::optional<std::string> name = {}) {
  HueDeviceResource d;
  d.Id = "dev";
  d.Services = std::vector<HueResourceRef>{};
  for (auto& l : lights) d.Services->push_back({.Rid = l, .Rtype = "light"});
  d.Services->push_back({.Rid = "zb", .Rtype = "zigbee_connectivity"});
  if (name) d.ProductData = HueProductData{.ProductName = name};
  return d;
}

HueZigbeeConnectivity Zigbee(std::string mac, std::optional<std::string> status = {}) {
  return {.Id = "zb", .Owner = HueResourceRef{.Rid = "dev"}, .Status = status, .MacAddress = mac};
}

// Dimming, colour and colour temperature stay unset, which SpecFor and PayloadOf read as the light
// lacking those features.
HueLightResource Light(std::string id) {
  HueLightResource l;
  l.Id = id;
  return l;
}

TEST(HueLightDescriptionTest, IdsComeFromTheZigbeeAddress) {
  struct Case {
    const char* name;
    std::string mac;
    std::vector<std::string> device_lights;
    std::string resource;
    std::string id;
  };
  // Seven byte pairs make 14 digits, which HexMac refuses, so that row falls back to the bridge
  // and resource ids. The suffix appears once the device lists two lights: l2 is second and ends
  // in -2, and the unlisted l9 ends in -0. The split literal in the first row is joined by the
  // compiler into one id.
  const Case cases[] = {
      {"eight byte pairs",
       "00:17:88:01:0a:bc:de:f0",
       {"l1"},
       "l1",
       "hue-00178801"
       "0abcdef0"},
      {"fourteen digits give no mac",
       "00:17:88:01:0a:bc:de",
       {"l1"},
       "l1",
       std::string("hue-") + kBridge + "-l1"},
      {"first of two lights",
       "00:17:88:01:0a:bc:de:f0",
       {"l1", "l2"},
       "l1",
       "hue-001788010abcdef0-1"},
      {"second of two lights",
       "00:17:88:01:0a:bc:de:f0",
       {"l1", "l2"},
       "l2",
       "hue-001788010abcdef0-2"},
      {"not among the device's lights",
       "00:17:88:01:0a:bc:de:f0",
       {"l1", "l2"},
       "l9",
       "hue-001788010abcdef0-0"},
      {"six bytes", "00:17:88:0a:bc:de", {"l1"}, "l1", "hue-0017880abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HueDeviceResource device = Device(c.device_lights);
    const HueZigbeeConnectivity zigbee = Zigbee(c.mac);
    const HueLightSpec spec =
        HueLightDescription::SpecFor(kBridge, Light(c.resource), &device, &zigbee);
    EXPECT_EQ(spec.Id, c.id);
  }
  const HueZigbeeConnectivity zigbee = Zigbee("00:17:88:01:0a:bc:de:f0");
  // Serial keeps the colons and only changes case, unlike the id, which uses the bare lower-case
  // digits. It also needs no device record.
  EXPECT_EQ(HueLightDescription::SpecFor(kBridge, Light("l1"), nullptr, &zigbee).Serial,
            "00:17:88:01:0A:BC:DE:F0");
}

TEST(HueLightDescriptionTest, ModelNames) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> model;
  };
  // Blanks are trimmed before the prefix is cut: "  Hue go  " becomes "Hue go", then loses four
  // characters and leaves "go". Text of blanks alone counts as no model, just like an unset one.
  const Case cases[] = {{"  Hue go  ", "go"}, {"HUE play", "play"},  {"Huey lamp", "Huey lamp"},
                        {"Hue", "Hue"},       {"   ", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    EXPECT_EQ(HueLightDescription::ModelName(c.text), c.model);
  }
}

TEST(HueLightDescriptionTest, MirekRangesAndLimitedData) {
  struct Case {
    const char* name;
    std::optional<HueMirekSchema> schema;
    bool with_device;
    MirekRange range;
    bool limited;
  };
  // {0, 0} fails because the minimum must be above zero, and {500, 153} because it must be below
  // the maximum; both fall back to 153 to 500 and count as limited. The last row is limited
  // already by its null device.
  const Case cases[] = {
      {"reported", HueMirekSchema{153, 454}, true, {153, 454}, false},
      {"zero to zero", HueMirekSchema{0, 0}, true, {153, 500}, true},
      {"reversed", HueMirekSchema{500, 153}, true, {153, 500}, true},
      {"no schema and no device", std::nullopt, false, {153, 500}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HueLightResource light = Light("l1");
    // Colour temperature is present in each row, even without a schema, so a range is expected
    // throughout; without the feature MirekRange would return nothing.
    light.ColourTemperature = HueColourTemperature{.MirekSchema = c.schema};
    const HueDeviceResource device = Device({"l1"});
    const HueDeviceResource* d = c.with_device ? &device : nullptr;
    EXPECT_EQ(HueLightDescription::SpecFor(kBridge, light, d, nullptr).MirekRange, c.range);
    EXPECT_EQ(HueLightDescription::IsLimited(light, d), c.limited);
  }
  const HueDeviceResource device = Device({"l1"});
  HueLightResource colour = Light("l1");
  // The gamut has no blue corner and the type is no known letter, so neither source describes the
  // colour range and the light is limited.
  colour.Colour =
      HueColourJson{.Gamut = HueGamutJson{.Red = HueXy{0.7, 0.3}, .Green = HueXy{0.2, 0.7}},
                    .GamutType = "other"};
  EXPECT_TRUE(HueLightDescription::IsLimited(colour, &device));
  // The gamut is still incomplete here, so the letter alone lifts the limit.
  colour.Colour->GamutType = "C";
  EXPECT_FALSE(HueLightDescription::IsLimited(colour, &device));
}

TEST(HueLightDescriptionTest, PayloadKeepsOnlySanitisedProductData) {
  struct Case {
    const char* name;
    std::optional<HueProductData> product;
    const char* json;
  };
  // PayloadOf hands the product texts over as they are, so the nulls for the MAC-like model id and
  // the name with an address come from HueDevicePayload. The comparison is on exact text, which
  // also pins the key order. Without product data the four product fields are null and the fields
  // taken from the light stay the same.
  const Case cases[] = {
      {"plain",
       HueProductData{.ModelId = "LCT015",
                      .ProductName = "Hue color lamp",
                      .ProductArchetype = "sultan_bulb",
                      .SoftwareVersion = "1.104.2"},
       R"({"format":"hue.device","model_id":"LCT015","product_archetype":"sultan_bulb",)"
       R"("product_name":"Hue color lamp","software_version":"1.104.2","gamut_type":"C",)"
       R"("mirek_schema":{"mirek_minimum":153,"mirek_maximum":500},"has_dimming":true,)"
       R"("has_color_temperature":true,"has_color":true,"has_gamut":true})"},
      {"address and MAC in texts, unread version",
       HueProductData{.ModelId = "00:17:88:01:02:03",
                      .ProductName = "Lamp 192.168.1.20",
                      .ProductArchetype = "sultan_bulb"},
       R"({"format":"hue.device","model_id":null,"product_archetype":"sultan_bulb",)"
       R"("product_name":null,"software_version":null,"gamut_type":"C",)"
       R"("mirek_schema":{"mirek_minimum":153,"mirek_maximum":500},"has_dimming":true,)"
       R"("has_color_temperature":true,"has_color":true,"has_gamut":true})"},
      {"no product data", std::nullopt,
       R"({"format":"hue.device","model_id":null,"product_archetype":null,)"
       R"("product_name":null,"software_version":null,"gamut_type":"C",)"
       R"("mirek_schema":{"mirek_minimum":153,"mirek_maximum":500},"has_dimming":true,)"
       R"("has_color_temperature":true,"has_color":true,"has_gamut":true})"},
  };
  // One light serves all rows, so differences in the JSON can come only from the product data. An
  // empty HueDimming is enough, as PayloadOf asks only whether it is present.
  HueLightResource light = Light("l1");
  light.Dimming = HueDimming{};
  light.ColourTemperature = HueColourTemperature{.MirekSchema = HueMirekSchema{153, 500}};
  light.Colour = HueColourJson{.Gamut = HueGamutJson{.Red = HueXy{0.6915, 0.3083},
                                                     .Green = HueXy{0.17, 0.7},
                                                     .Blue = HueXy{0.1532, 0.0475}},
                               .GamutType = "C"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HueDeviceResource device = Device({"l1"});
    device.ProductData = c.product;
    const auto payload = HueLightDescription::PayloadOf(light, &device);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->ToJson(), c.json);
  }
}

TEST(HueLightDescriptionTest, NamesAndAvailability) {
  HueLightResource light = Light("l1");
  light.Metadata = HueMetadata{.Name = ""};
  // An empty name is treated like a missing one and gets the default.
  EXPECT_EQ(HueLightDescription::SpecFor(kBridge, light, nullptr, nullptr).Name, "Hue light");
  light.Metadata->Name = "Desk";
  EXPECT_EQ(HueLightDescription::SpecFor(kBridge, light, nullptr, nullptr).Name, "Desk");
  struct Case {
    std::optional<std::string> status;
    core::LightAvailability availability;
  };
  // An absent status counts as ready; any text other than "connected" does not.
  const Case cases[] = {{"connected", core::LightAvailability::Ready},
                        {std::nullopt, core::LightAvailability::Ready},
                        {"connectivity_issue", core::LightAvailability::Unavailable},
                        {"disconnected", core::LightAvailability::Unavailable}};
  for (const Case& c : cases) {
    // The address "x" has no effect, as AvailabilityOf reads only the status.
    const HueZigbeeConnectivity zigbee = Zigbee("x", c.status);
    EXPECT_EQ(HueLightDescription::AvailabilityOf(&zigbee), c.availability);
  }
  EXPECT_EQ(HueLightDescription::AvailabilityOf(nullptr), core::LightAvailability::Ready);
}

}  // namespace
}  // namespace lumora::hue
