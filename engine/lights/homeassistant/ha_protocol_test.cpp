/*
 * Feeds hand-written JSON and version texts to the static parsers of HaProtocol and to
 * HaLightAttributes, and compares the resulting values. The cases pin down how wrong input is
 * graded: a malformed entry is mostly dropped or read as absent, and an exception is expected only
 * where a light's own entry has the wrong shape. The last test checks which reported attributes
 * count as a change to a HaLightSpec, the question that decides whether a change event can be
 * applied in place. No test shares state with another.
 */
#include "engine/lights/homeassistant/ha_protocol.h"

#include <gtest/gtest.h>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/lights/homeassistant/ha_light_spec.h"

namespace lumora::homeassistant {
namespace {

TEST(HaProtocolTest, ParsesVersionsFromTheirFirstTwoParts) {
  // Both parts must be plain digits from the first character on, so a leading space or plus sign
  // gives no version. Whatever follows the second number is ignored: "2025.1.0b2" reads as 2025
  // and 1.
  const std::vector<std::pair<std::optional<std::string>, std::optional<HaVersion>>> cases = {
      {"2024.9.1", HaVersion{2024, 9}},
      {"2025.1.0b2", HaVersion{2025, 1}},
      {"2024", std::nullopt},
      {"2024.x", std::nullopt},
      {" 2024.9", std::nullopt},
      {"+2024.9", std::nullopt},
      {"dev", std::nullopt},
      {std::nullopt, std::nullopt}};
  for (const auto& [text, version] : cases) {
    EXPECT_EQ(HaProtocol::ParseVersion(text), version) << text.value_or("(none)");
  }
  EXPECT_TRUE(HaProtocol::IsTooOld(HaVersion{2024, 8}));
  EXPECT_TRUE(HaProtocol::IsTooOld(HaVersion{2023, 12}));
  EXPECT_FALSE(HaProtocol::IsTooOld(HaVersion{2024, 9}));
  // Parts compare as numbers. As text, "10" would sort before "9" and this version would be
  // refused.
  EXPECT_FALSE(HaProtocol::IsTooOld(HaVersion{2024, 10}));
  // An unknown version is let through instead of being treated as old.
  EXPECT_FALSE(HaProtocol::IsTooOld(std::nullopt));
}

TEST(HaProtocolTest, ReadsRegistryEntriesThatHaveTheirIds) {
  const auto entries = HaProtocol::ParseEntityRegistry(json::Parse(R"([
    {"id":"r1","entity_id":"light.desk","device_id":"d1","disabled_by":null,"entity_category":null},
    {"id":"r2","entity_id":null},
    {"id":"r3","entity_id":"light.off","device_id":null,"disabled_by":"user"},
    {"id":"r4","entity_id":"light.cfg","entity_category":"config"}, 5])"));
  // Five elements give three entries: r2 has a null entity_id and the bare 5 is no object. A bad
  // element costs only itself.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (HaEntityEntry{"r1", "light.desk", "d1", false, false}));
  EXPECT_EQ(entries[1], (HaEntityEntry{"r3", "light.off", std::nullopt, true, false}));
  EXPECT_EQ(entries[2], (HaEntityEntry{"r4", "light.cfg", std::nullopt, false, true}));
  EXPECT_TRUE(HaProtocol::ParseEntityRegistry(json::Parse(R"({"id":"r1"})")).empty());
  const auto devices = HaProtocol::ParseDeviceRegistry(
      json::Parse(R"([{"id":"d1","model":"Hue go","sw_version":null},{"model":"x"}])"));
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0], (HaDevice{"d1", "Hue go", std::nullopt}));
}

TEST(HaProtocolTest, ReadsTheCompressedEntityEvents) {
  const auto added = HaProtocol::ParseEntitiesEvent(json::Parse(R"({"a":{
    "light.desk":{"s":"on","a":{"brightness":127.5,"friendly_name":"Desk"}},
    "switch.fan":{"s":"on","a":{}}}})"));
  // The switch in the same event is filtered out; only light entities come through.
  ASSERT_EQ(added.Added.size(), 1u);
  EXPECT_EQ(added.Added[0].EntityId, "light.desk");
  EXPECT_EQ(added.Added[0].State, "on");
  EXPECT_EQ(added.Added[0].Attributes.Brightness, 128);

  const auto changed = HaProtocol::ParseEntitiesEvent(json::Parse(R"({"c":{
    "light.a":{"+":{"lu":1.5}},
    "light.b":{},
    "light.c":{"-":{"a":["rgb_color",4]}}},
    "r":["light.gone","switch.fan",7]})"));
  // light.b carries no change and vanishes, while light.a stays although its one attribute is not
  // read, leaving a state with just the id.
  ASSERT_EQ(changed.Changed.size(), 2u);
  EXPECT_EQ(changed.Changed[0], (HaLightState{"light.a", std::nullopt, {}, {}}));
  EXPECT_EQ(changed.Changed[1].EntityId, "light.c");
  EXPECT_EQ(changed.Changed[1].Removed, std::vector<std::string>{"rgb_color"});
  EXPECT_EQ(changed.Removed, std::vector<std::string>{"light.gone"});

  // A light whose entry is not an object throws, whereas a whole section of the wrong kind, as in
  // the next check, is passed over.
  EXPECT_THROW(HaProtocol::ParseEntitiesEvent(json::Parse(R"({"a":{"light.x":5}})")),
               json::JsonError);
  EXPECT_TRUE(
      HaProtocol::ParseEntitiesEvent(json::Parse(R"({"a":[],"c":3,"r":{}})")).Added.empty());
}

// Parse takes a pointer so that absent attributes can be given as nullptr, which the last check of
// the next test uses.
HaLightAttributes Attributes(const std::string& text) {
  const boost::json::value v = json::Parse(text);
  return HaLightAttributes::Parse(&v);
}

TEST(HaProtocolTest, ReadsAttributesOnlyFromTheRightKinds) {
  const auto a = Attributes((R"({
    "rgb_color":[300,-5,12.5],"supported_color_modes":["color_temp",5,"hs"],
    "min_color_temp_kelvin":"2000","color_mode":3})"));
  // Channels are clamped to 0..255, so 300 gives 255 and -5 gives 0. The half in 12.5 goes down to
  // 12, while the brightness 127.5 above goes up to 128.
  EXPECT_EQ(a.Rgb, (HaRgb{255, 0, 12}));
  EXPECT_EQ(a.SupportedColorModes, (std::vector<std::string>{"color_temp", "hs"}));
  EXPECT_FALSE(a.MinKelvin);
  EXPECT_FALSE(a.ColorMode);
  EXPECT_FALSE(Attributes((R"({"rgb_color":[1,2]})")).Rgb);
  // A channel that is not a number counts as 0, but an array with too few channels gives no colour
  // at all.
  EXPECT_EQ(Attributes((R"({"rgb_color":["x",2,3]})")).Rgb, (HaRgb{0, 2, 3}));
  EXPECT_EQ(Attributes((R"({"supported_color_modes":[]})")).SupportedColorModes,
            std::vector<std::string>{});
  EXPECT_EQ(HaLightAttributes::Parse(nullptr), HaLightAttributes{});
}

TEST(HaProtocolTest, OnlySpecAttributesChangeTheSpec) {
  HaLightSpec spec{.Id = "ha-1", .EntityId = "light.desk", .Name = "Desk"};
  HaLightAttributes same{.FriendlyName = "Desk", .Brightness = 10, .ColorMode = "hs"};
  // Brightness and colour mode are state, not spec, and the name equals the one the spec holds, so
  // nothing here calls for a new light.
  EXPECT_FALSE(same.ChangesSpec(spec));
  EXPECT_TRUE(HaLightAttributes{.FriendlyName = "Desk 2"}.ChangesSpec(spec));
  // Zero is still a reported value, so it differs from a spec that was built without features.
  EXPECT_TRUE(HaLightAttributes{.SupportedFeatures = 0}.ChangesSpec(spec));
  EXPECT_TRUE(HaLightAttributes{.MaxKelvin = 6000}.ChangesSpec(spec));
}

}  // namespace
}  // namespace lumora::homeassistant
