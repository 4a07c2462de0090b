/*
 * Checks the colour temperature conversion, the model lookup, the device address form and the JSON
 * records, mostly with tables of input and expected result. The JSON cases fix the exact bytes
 * written and how strictly text is read, and hold the hand-written lights message against the
 * generic writer.
 */
#include "engine/lights/elgato/elgato_records.h"

#include <gtest/gtest.h>

#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/elgato/elgato_model.h"
#include "engine/lights/elgato/key_light_temperature.h"
#include "engine/base/json/json_error.h"

namespace lumora::elgato {
namespace {

// Mired is 1000000 / kelvin, kept within 143 to 344. 3200 K gives 312.5, which goes to the even
// 312; 2000 K gives 500 and is held at 344. Zero and negative kelvin also expect 344.
TEST(KeyLightTemperatureTest, KelvinToMiredRoundsHalfEvenAndClamps) {
  const std::pair<int, int> cases[] = {{0, 344},    {-5, 344},   {2000, 344}, {2907, 344},
                                       {3000, 333}, {3200, 312}, {4500, 222}, {5000, 200},
                                       {7000, 143}, {10000, 143}};
  for (auto [kelvin, mired] : cases)
    EXPECT_EQ(KeyLightTemperature::ToMired(kelvin), mired) << kelvin;
}

// 345 mired lies outside the range ToMired yields and still converts: 1000000 / 345 = 2898.6, so
// 2899. Zero gives 0 rather than a division by zero.
TEST(KeyLightTemperatureTest, MiredToKelvinIsNotClamped) {
  const std::pair<int, int> cases[] = {{0, 0},      {143, 6993}, {200, 5000},
                                       {222, 4505}, {344, 2907}, {345, 2899}};
  for (auto [mired, kelvin] : cases)
    EXPECT_EQ(KeyLightTemperature::ToKelvin(mired), kelvin) << mired;
  // The round trip is not exact: 4500 K becomes 222 mired, and 1000000 / 222 = 4504.5 comes back
  // as 4505. 5000 K divides evenly and survives.
  EXPECT_EQ(KeyLightTemperature::ToKelvin(KeyLightTemperature::ToMired(4500)), 4505);
  EXPECT_EQ(KeyLightTemperature::ToKelvin(KeyLightTemperature::ToMired(5000)), 5000);
}

// "Key Light" must find its own row although longer names in the table begin with it. A known
// brand with an unknown product, a bare brand, blanks and no name at all give none.
TEST(ElgatoModelTest, ForProductName) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"  eLGaTo key LIGHT air ", "Key Light Air"},
      {"Key Light", "Key Light"},
      {"Elgato Key Light Air MK.2", "Key Light Air MK.2"},
      {"Elgato Ring Light", "Ring Light"},
      {"Elgato", std::nullopt},
      {"Elgato Stream Deck", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    const auto model = ElgatoModel::ForProductName(name);
    EXPECT_EQ(model ? std::optional(model->Name) : std::nullopt, expected) << name.value_or("null");
  }
  EXPECT_EQ(ElgatoModel::ForProductName("Key Light Neo")->Icon, core::LightIcon::ElgatoKeyLightNeo);
}

TEST(ElgatoModelTest, OnlyBoardType214IsUsbOnly) {
  // An unknown board type does not count as USB-only.
  EXPECT_FALSE(ElgatoModel::IsUsbOnly(std::nullopt));
  EXPECT_TRUE(ElgatoModel::IsUsbOnly(214));
  EXPECT_FALSE(ElgatoModel::IsUsbOnly(200));
}

TEST(ElgatoDeviceTest, BaseUriBracketsIpv6) {
  // No port is set for the first device, so its address shows the default, 9123. The IPv6 form
  // needs brackets to keep the colons of the address apart from the one before the port.
  ElgatoDevice v4{.Address = boost::asio::ip::make_address("192.0.2.7")};
  ElgatoDevice v6{.Address = boost::asio::ip::make_address("fe80::1"), .Port = 9124};
  EXPECT_EQ(v4.BaseUri(), "http://192.0.2.7:9123/elgato/");
  EXPECT_EQ(v6.BaseUri(), "http://[fe80::1]:9124/elgato/");
}

TEST(ElgatoJsonTest, LightsMessageWritesOnlyPresentMembersInOrder) {
  const LightsMessage full{.NumberOfLights = 1,
                           .Lights = {{.On = 1, .Brightness = 40, .Temperature = 200}}};
  EXPECT_EQ(ElgatoJsonContext::Serialize(full),
            R"({"numberOfLights":1,"lights":[{"on":1,"brightness":40,"temperature":200}]})");
  // An empty message still writes both members, as neither is marked omittable.
  EXPECT_EQ(ElgatoJsonContext::Serialize(LightsMessage{}), R"({"numberOfLights":0,"lights":[]})");
}

// The lights message is written by hand for speed: it must stay byte for byte what the generic
// form writes from the record's field list.
TEST(ElgatoJsonTest, LightsMessageMatchesTheGenericForm) {
  // The cases cover a light with no members, each member alone, a gap between two members, several
  // lights, and the bounds of int, where the number is longest. Zero must be written, since only
  // an absent value is left out.
  const LightsMessage cases[] = {
      {.NumberOfLights = 1, .Lights = {{}}},
      {.NumberOfLights = 1, .Lights = {{.On = 0}}},
      {.NumberOfLights = 1, .Lights = {{.Brightness = 0}}},
      {.NumberOfLights = 1, .Lights = {{.Temperature = 344}}},
      {.NumberOfLights = 1, .Lights = {{.On = 1, .Temperature = 143}}},
      {.NumberOfLights = -2, .Lights = {{.Brightness = -1}, {.On = 1, .Brightness = 100}}},
      {.NumberOfLights = 2147483647,
       .Lights = {{.On = -2147483647 - 1, .Brightness = 2147483647, .Temperature = 7}, {}}},
  };
  for (const LightsMessage& message : cases) {
    const std::string generic = json::ToJson(message);
    EXPECT_EQ(ElgatoJsonContext::Serialize(message), generic);
    // Reading back also shows that absent members stay absent and do not turn into 0.
    EXPECT_EQ(ElgatoJsonContext::ReadLightsMessage(generic), message) << generic;
  }
}

TEST(ElgatoJsonTest, StrictReading) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"numberOfLights":1,"lights":[{"on":1,"brightness":40,"extra":"x"}],"more":[1]})", true},
      {R"({"numberOfLights":1,"lights":[{"on":"1"}]})", false},           // number as a string
      {R"({"numberOfLights":1,"lights":[{"on":true}]})", false},          // Boolean for a number
      {R"({"numberOfLights":1,"lights":[{"brightness":40.5}]})", false},  // fraction
      {R"({"numberOfLights":1,"lights":{"on":1}})", false},               // object for a list
      {R"({"numberOfLights":1,"lights":[{"on":1},]})", false},            // trailing comma
      {R"([1,2])", false},
      {R"({"numberOfLights":1,"lights":[{"On":1}]})", true},  // names are exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_NO_THROW(ElgatoJsonContext::ReadLightsMessage(c.text));
    } else {
      EXPECT_THROW(ElgatoJsonContext::ReadLightsMessage(c.text), json::JsonError);
    }
  }
  // This text has no "numberOfLights" either, and is still expected to read.
  EXPECT_FALSE(ElgatoJsonContext::ReadLightsMessage(R"({"lights":[{"On":1}]})").Lights[0].On);
}

TEST(ElgatoJsonTest, AccessoryInfoKeepsFeaturesRawAndAbsentPowerInfo) {
  // The features are an array of mixed types, which only a raw JSON value can hold, while the
  // missing "power-info" must stay absent.
  const auto info = ElgatoJsonContext::ReadAccessoryInfo(
      R"({"productName":"Elgato Key Light","hardwareBoardType":53,"features":["lights",3],)"
      R"("wifi-info":{"ssid":"Home","rssi":-50}})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ProductName, "Elgato Key Light");
  EXPECT_EQ(info->HardwareBoardType, 53);
  EXPECT_FALSE(info->Power);
  ASSERT_TRUE(info->Features && info->Features->is_array());
  EXPECT_EQ(info->Features->as_array().size(), 2u);
  EXPECT_EQ(info->Wifi->Rssi, -50);
  // The literal null is none, whereas a number given as a string is an error.
  EXPECT_FALSE(ElgatoJsonContext::ReadAccessoryInfo("null"));
  EXPECT_THROW(ElgatoJsonContext::ReadAccessoryInfo(R"({"hardwareBoardType":"53"})"),
               json::JsonError);
}

// The credential fields are not omittable, so empty text and 0 are written too.
TEST(ElgatoJsonTest, WifiCredentialsAlwaysWriteEveryMember) {
  EXPECT_EQ(ElgatoJsonContext::Serialize(ElgatoWifiCredentials{}),
            R"({"ssid":"","passphrase":"","securityType":0})");
}

}  // namespace
}  // namespace lumora::elgato
