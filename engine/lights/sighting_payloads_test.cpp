// The sighting payload records of every maker, one table: the same device report always gives
// the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/lights/amaran/amaran_sighting_payload.h"
#include "engine/lights/elgato/elgato_sighting_payloads.h"
#include "engine/lights/godox/godox_sighting_payload.h"
#include "engine/lights/homeassistant/ha_entity_payload.h"
#include "engine/lights/hue/hue_sighting_payload.h"
#include "engine/lights/litra/litra_sighting_payload.h"
#include "engine/lights/neewer/neewer_sightings.h"
#include "engine/lights/razer/razer_sighting_payload.h"
#include "engine/lights/tuya/tuya_sighting_payload.h"
#include "engine/lights/wled/wled_sighting_payload.h"

namespace lumora::lights {
namespace {

using Texts = std::vector<std::string>;

// Gives each payload a comparable text. A null pointer, the answer of a Create call that found
// nothing worth keeping, becomes "none", which no JSON object can equal.
std::string Bytes(const std::shared_ptr<const core::SightingPayload>& payload) {
  return payload ? payload->ToJson() : "none";
}

// Makes bytes that reveal their own position: index i holds 0xA0 + i. In the Godox rows the
// firmware "AEAFB0" is therefore indexes 14 to 16, and a pa of 177, or 0xB1, is index 17.
std::vector<std::uint8_t> Data(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  // The cast wraps, so values stay distinct only for sizes up to 256.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
  return data;
}

TEST(SightingPayloads, GoldenBytes) {
  // One byte past sixteen completes the three firmware bytes, while the byte for pa is still
  // absent and stays null.
  const auto seventeen = Data(17);
  // The shortest data that carries both firmware and pa.
  const auto eighteen = Data(18);
  // One byte too short for the firmware, which is then left out whole, not cut. The radio id alone
  // still makes a record; without it the result is "none".
  const auto sixteen = Data(16);
  Texts many_features = {"a 10.0.0.1"};
  // With the address entry this makes 21 features, and f0 to f15 are expected. The dropped entry
  // uses up none of the sixteen places; if it were counted, the list would end at f14.
  for (int i = 0; i < 20; ++i) many_features.push_back("f" + std::to_string(i));
  // A value that fails its check becomes null without spoiling the others, and a record is "none"
  // only when nothing is left. An empty list counts as something: Elgato features of {} give []
  // and Tuya data points of {} give {}, each keeping a record whose other members are null. False
  // counts too, as hub does in the first Tuya row.
  const struct {
    // Printed when a row fails, as the loop gives no other hint of which one it was.
    const char* name;
    // Every Create call runs while the table is being built, before the first comparison, so an
    // exception in one of them ends the test with no row checked. List handling differs by maker:
    // Elgato usage pages 65347, 12, 12 come out sorted and without repeats as 000C and FF43, while
    // Home Assistant colour modes keep their order and repeats and lose only "HS", which is not
    // lower case.
    std::shared_ptr<const core::SightingPayload> payload;
    // The Tuya rows turn ids into numbers: "1" and "01" are the same id, and the later entry wins,
    // giving "1":"int". Ids 0, 256 and 1000 are dropped, as are "abc" and the unknown kinds
    // "number" and "float". Vendor and product ids are printed as at least four hexadecimal
    // digits, so 188 is 00BC, and a negative one shows its 32-bit pattern: -1 is FFFFFFFF.
    const char* json;
  } cases[] = {
      {"amaran", amaran::AmaranAdvertPayload::Create("abc12"),
       R"({"format":"amaran.advert","product_code":"ABC12"})"},
      {"amaran 4", amaran::AmaranAdvertPayload::Create("ABC1"), "none"},
      {"amaran 6", amaran::AmaranAdvertPayload::Create("ABC123"), "none"},
      {"amaran dash", amaran::AmaranAdvertPayload::Create("AB-12"), "none"},
      {"elgato all absent",
       elgato::ElgatoAccessoryPayload::Create(std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt),
       "none"},
      {"elgato empty features",
       elgato::ElgatoAccessoryPayload::Create(std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, Texts{}, std::nullopt, std::nullopt,
                                              std::nullopt),
       R"({"format":"elgato.accessory","product_name":null,"hardware_board_type":null,)"
       R"("firmware_version":null,"firmware_build_number":null,"features":[],"md":null,)"
       R"("pv":null,"dt":null})"},
      {"elgato full",
       elgato::ElgatoAccessoryPayload::Create("Elgato Key Light Air", 200, "1.0.3", 195,
                                              Texts{"lights", "wifi-setup"}, "Key <Light>", "1.2",
                                              53),
       R"({"format":"elgato.accessory","product_name":"Elgato Key Light Air",)"
       R"("hardware_board_type":200,"firmware_version":"1.0.3","firmware_build_number":195,)"
       R"("features":["lights","wifi-setup"],"md":"Key \u003CLight\u003E","pv":"1.2","dt":53})"},
      {"elgato address in the name, bad version, 16 features",
       elgato::ElgatoAccessoryPayload::Create("Desk 192.168.1.20", std::nullopt, "1.2.3.4.5",
                                              std::nullopt, many_features, std::nullopt,
                                              std::nullopt, std::nullopt),
       R"({"format":"elgato.accessory","product_name":null,"hardware_board_type":null,)"
       R"("firmware_version":null,"firmware_build_number":null,"features":["f0","f1","f2",)"
       R"("f3","f4","f5","f6","f7","f8","f9","f10","f11","f12","f13","f14","f15"],"md":null,)"
       R"("pv":null,"dt":null})"},
      {"elgato usb",
       elgato::ElgatoUsbPayload::Create(4057, 188, std::vector<std::int32_t>{65347, 12, 12},
                                        std::nullopt, 214, std::nullopt, std::nullopt,
                                        std::nullopt),
       R"({"format":"elgato.usb","vid":"0FD9","pid":"00BC","usage_pages":["000C","FF43"],)"
       R"("product_name":null,"hardware_board_type":214,"firmware_version":null,)"
       R"("firmware_build_number":null,"features":null})"},
      {"elgato usb full",
       elgato::ElgatoUsbPayload::Create(4057, 188, std::nullopt, "Elgato Key Light Neo", 214,
                                        "1.0.4", 210, Texts{"lights"}),
       R"({"format":"elgato.usb","vid":"0FD9","pid":"00BC","usage_pages":null,)"
       R"("product_name":"Elgato Key Light Neo","hardware_board_type":214,)"
       R"("firmware_version":"1.0.4","firmware_build_number":210,"features":["lights"]})"},
      {"godox 16 bytes", godox::GodoxAdvertPayload::FromManufacturerData(0x1A2B, sixteen),
       R"({"format":"godox.advert","radio_id":"1A2B","firmware":null,"pa":null})"},
      {"godox 17 bytes", godox::GodoxAdvertPayload::FromManufacturerData(0x1A2B, seventeen),
       R"({"format":"godox.advert","radio_id":"1A2B","firmware":"AEAFB0","pa":null})"},
      {"godox 18 bytes", godox::GodoxAdvertPayload::FromManufacturerData(std::nullopt, eighteen),
       R"({"format":"godox.advert","radio_id":null,"firmware":"AEAFB0","pa":177})"},
      {"godox nothing", godox::GodoxAdvertPayload::FromManufacturerData(std::nullopt, sixteen),
       "none"},
      {"ha modes",
       homeassistant::HaEntityPayload::Create(Texts{"hs", "HS", "rgb", "hs"}, 2000, 6500, "1.2.3",
                                              homeassistant::HaVersion{2024, 6}),
       R"({"format":"ha.entity","supported_color_modes":["hs","rgb","hs"],)"
       R"("min_color_temp_kelvin":2000,"max_color_temp_kelvin":6500,"sw_version":"1.2.3",)"
       R"("ha_version":"2024.6"})"},
      {"ha nothing",
       homeassistant::HaEntityPayload::Create(std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt),
       "none"},
      {"hue",
       hue::HueDevicePayload::Create("LCT015", "sultan_bulb", "Hue color lamp", "1.104.2", "C",
                                     hue::HueMirekSchemaPayload{153, 500}, true, true, true, false),
       R"({"format":"hue.device","model_id":"LCT015","product_archetype":"sultan_bulb",)"
       R"("product_name":"Hue color lamp","software_version":"1.104.2","gamut_type":"C",)"
       R"("mirek_schema":{"mirek_minimum":153,"mirek_maximum":500},"has_dimming":true,)"
       R"("has_color_temperature":true,"has_color":true,"has_gamut":false})"},
      {"hue dimming and gamut only",
       hue::HueDevicePayload::Create(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, true, false, false, true),
       R"({"format":"hue.device","model_id":null,"product_archetype":null,"product_name":null,)"
       R"("software_version":null,"gamut_type":null,"mirek_schema":null,"has_dimming":true,)"
       R"("has_color_temperature":false,"has_color":false,"has_gamut":true})"},
      {"hue temperature only",
       hue::HueDevicePayload::Create(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, false, true, false, false),
       R"({"format":"hue.device","model_id":null,"product_archetype":null,"product_name":null,)"
       R"("software_version":null,"gamut_type":null,"mirek_schema":null,"has_dimming":false,)"
       R"("has_color_temperature":true,"has_color":false,"has_gamut":false})"},
      {"litra out_len 0", litra::LitraHidPayload::Create(0x046D, 0xC900, 0),
       R"({"format":"litra.hid","vid":"046D","pid":"C900","out_len":null})"},
      {"litra", litra::LitraHidPayload::Create(0x046D, 0xC901, 20),
       R"({"format":"litra.hid","vid":"046D","pid":"C901","out_len":20})"},
      {"litra negative", litra::LitraHidPayload::Create(-1, 0, std::nullopt),
       R"({"format":"litra.hid","vid":"FFFFFFFF","pid":"0000","out_len":null})"},
      // Neewer's record has no format member and keeps only the code's digits.
      {"neewer driver code",
       neewer::NeewerAdvertPayload::Create("NW-20220016&00000000", std::nullopt, std::nullopt),
       R"({"name":"20220016","light_type":null})"},
      {"neewer driver model", neewer::NeewerAdvertPayload::Create("NW-2022", "RGB660 PRO", 3),
       R"({"name":"RGB660 PRO","light_type":3})"},
      {"neewer driver type only", neewer::NeewerAdvertPayload::Create("NW-2022", std::nullopt, 8),
       R"({"name":null,"light_type":8})"},
      {"neewer driver nothing",
       neewer::NeewerAdvertPayload::Create("NW-2022001", std::nullopt, std::nullopt), "none"},
      {"razer pid", razer::RazerTxtSightingPayload::Create("KLC", "0a1b"),
       R"({"format":"razer.txt","product_type":"KLC","pid":"0A1B"})"},
      {"razer nothing", razer::RazerTxtSightingPayload::Create("too-long-type", "0a1"), "none"},
      {"tuya data points",
       tuya::TuyaDpsPayload::Create(
           "3.3",
           std::vector<std::pair<std::string, std::string>>{{"1", "bool"},
                                                            {"01", "int"},
                                                            {"256", "bool"},
                                                            {"0", "bool"},
                                                            {"1000", "bool"},
                                                            {"20", "number"}},
           "keyabcd1234", "dj", false),
       R"({"format":"tuya.dps","version":"3.3","dps":{"1":"int"},"product_key":"keyabcd1234",)"
       R"("category":"dj","hub":false})"},
      {"tuya kinds and numbers",
       tuya::TuyaDpsPayload::Create(
           std::nullopt,
           std::vector<std::pair<std::string, std::string>>{{"1", "bool"},
                                                            {"20", "int"},
                                                            {"101", "string"},
                                                            {"0", "int"},
                                                            {"256", "int"},
                                                            {"abc", "bool"},
                                                            {"3", "float"}},
           std::nullopt, std::nullopt, std::nullopt),
       R"({"format":"tuya.dps","version":null,"dps":{"1":"bool","20":"int","101":"string"},)"
       R"("product_key":null,"category":null,"hub":null})"},
      {"tuya unusable version, key and category",
       tuya::TuyaDpsPayload::Create("3.10", std::vector<std::pair<std::string, std::string>>{},
                                    "key_abcd1234", "Dj", std::nullopt),
       R"({"format":"tuya.dps","version":null,"dps":{},"product_key":null,"category":null,)"
       R"("hub":null})"},
      {"tuya short key",
       tuya::TuyaDpsPayload::Create("3-3", std::nullopt, "abc1234", std::nullopt, std::nullopt),
       "none"},
      {"tuya long key",
       tuya::TuyaDpsPayload::Create(std::nullopt, std::nullopt, "abcdefghij01234567890",
                                    std::nullopt, true),
       R"({"format":"tuya.dps","version":null,"dps":null,"product_key":null,"category":null,)"
       R"("hub":true})"},
      {"wled count only",
       wled::WledInfoPayload::Create(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 30,
                                     std::nullopt),
       R"({"format":"wled.info","ver":null,"arch":null,"brand":null,"product":null,)"
       R"("leds":{"count":30,"lc":null}})"},
      {"wled", wled::WledInfoPayload::Create("0.14.0", "esp32", "WLED", "FOSS", 60, 1),
       R"({"format":"wled.info","ver":"0.14.0","arch":"esp32","brand":"WLED","product":"FOSS",)"
       R"("leds":{"count":60,"lc":1}})"},
      {"wled nothing",
       wled::WledInfoPayload::Create(std::nullopt, "-bad", std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt),
       "none"},
  };
  // EXPECT, not ASSERT, so one wrong row does not hide the rest. The left side is a std::string,
  // so the texts are compared and not the pointers.
  for (const auto& c : cases) EXPECT_EQ(Bytes(c.payload), c.json) << c.name;
}

// Checks which data points survive when a device reports more than the record may hold. The choice
// must depend on the ids and not on the order of the report, or the same device could give
// different bytes from one sighting to the next.
TEST(SightingPayloads, TuyaKeepsTheSixtyFourSmallestIds) {
  std::vector<std::pair<std::string, std::string>> dps;
  // Counts down so that the wanted ids arrive last: a record that simply kept the first 64 entries
  // would hold 200 to 137. All 200 ids are acceptable in themselves, so only the cap can remove
  // them.
  for (int id = 200; id >= 1; --id) dps.emplace_back(std::to_string(id), "int");
  const auto payload =
      tuya::TuyaDpsPayload::Create(std::nullopt, dps, std::nullopt, std::nullopt, std::nullopt);
  // Both the record and its optional map must exist before the lines below dereference them, so
  // the test stops here if either is missing.
  ASSERT_TRUE(payload && payload->dps);
  EXPECT_EQ(payload->dps->size(), tuya::TuyaDpsPayload::kMaxDps);
  // The map is ordered by numeric id, so its first and last keys are the smallest and largest
  // kept. Sorted as text, "10" would come before "2" and the ends would say little.
  EXPECT_EQ(payload->dps->begin()->first, 1);
  // Keys in a map are unique, so 64 entries lying between 1 and 64 can only be the ids 1 to 64
  // with no gap; the size and the two ends together prove the whole set.
  EXPECT_EQ(payload->dps->rbegin()->first, 64);
}

}  // namespace
}  // namespace lumora::lights
