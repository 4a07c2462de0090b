/*
 * Pins how the Hue records are read from JSON and written back, and how bridge ids are brought to
 * one spelling. Reply bodies are fed as raw text to HueJsonContext, and the tests check which
 * oddities throw JsonError and which merely leave a member absent. The update tests compare whole
 * strings, so member order and number format count as much as the values. Most tests run a table
 * of cases, with the case's text in the failure trace.
 */
#include "engine/lights/hue/hue_records.h"

#include <gtest/gtest.h>

#include "engine/base/json/json_error.h"
#include "engine/lights/hue/hue_bridge_id.h"

namespace lumora::hue {
namespace {

TEST(HueRecordsTest, LightRepliesReadByTheStrictRules) {
  struct Case {
    const char* name;
    const char* body;
    bool fails;
  };
  // The line between absent and wrong: a null mirek reads as no value, while a null or mistyped
  // bool throws. Integers are strict too: 366.0 fails for its fraction part, and 2147483648 is one
  // above the largest 32-bit signed value.
  const Case cases[] = {
      {"mirek null is absent", R"({"data":[{"id":"a","color_temperature":{"mirek":null}}]})",
       false},
      {"mirek 366.0 fails the reply",
       R"({"data":[{"id":"a","color_temperature":{"mirek":366.0}}]})", true},
      {"a quoted number fails", R"({"data":[{"id":"a","dimming":{"brightness":"5"}}]})", true},
      {"a mistyped bool fails", R"({"data":[{"id":"a","on":{"on":1}}]})", true},
      {"null on a plain bool fails", R"({"data":[{"id":"a","on":{"on":null}}]})", true},
      {"trailing comma fails", R"({"data":[{"id":"a"},]})", true},
      {"errors do not fail a read", R"({"errors":[{"description":"x"}],"data":[{"id":"a"}]})",
       false},
      {"an integer out of range fails",
       R"({"data":[{"id":"a","color_temperature":{"mirek":2147483648}}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fails) {
      EXPECT_THROW(HueJsonContext::ReadLights(c.body), json::JsonError);
    } else {
      const auto lights = HueJsonContext::ReadLights(c.body);
      // Asserted, not expected, because the next line indexes the first element.
      ASSERT_EQ(lights.size(), 1u);
      EXPECT_EQ(lights[0].Id, "a");
    }
  }
}

TEST(HueRecordsTest, MembersAreMatchedExactlyAndAbsentDataIsEmpty) {
  const auto lights = HueJsonContext::ReadLights(
      R"({"data":[{"id":"a","on":{},"dimming":{"Brightness":40,"x":{"deep":[1]}},)"
      R"("color_temperature":{"mirek":null}}]})");
  ASSERT_EQ(lights.size(), 1u);
  ASSERT_TRUE(lights[0].On);
  // An empty "on" object still makes the outer record present, with its flag at false. That
  // differs from a null flag, which fails the whole reply.
  EXPECT_FALSE(lights[0].On->On);
  ASSERT_TRUE(lights[0].Dimming);
  // "Brightness" with a capital is an unknown member, skipped like the nested "x", so the
  // brightness stays absent.
  EXPECT_FALSE(lights[0].Dimming->Brightness);
  ASSERT_TRUE(lights[0].ColourTemperature);
  EXPECT_FALSE(lights[0].ColourTemperature->Mirek);
  EXPECT_TRUE(HueJsonContext::ReadLights(R"({"data":null})").empty());
  EXPECT_TRUE(HueJsonContext::ReadLights(R"({"errors":[]})").empty());
}

TEST(HueRecordsTest, AnOddSoftwareVersionDoesNotCostTheDevice) {
  struct Case {
    const char* name;
    const char* version;
    std::optional<std::string> read;
  };
  // Only a JSON string yields a version. Every other kind reads as absent, including nested
  // objects and arrays, which must be skipped whole.
  const Case cases[] = {
      {"a text", R"("1.104.2")", "1.104.2"},
      {"a number", "1968096020", std::nullopt},
      {"an object", R"({"major":1,"minor":[2,3]})", std::nullopt},
      {"an array", R"(["1",{"x":2}])", std::nullopt},
      {"null", "null", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The version sits between model_id and product_name, with services after it. A skip that
    // stopped too early or ran too far would spoil the members checked below.
    const std::string body =
        std::string(
            R"({"data":[{"id":"d","product_data":{"model_id":"LCT015","software_version":)") +
        c.version +
        R"(,"product_name":"Hue color lamp"},"services":[{"rid":"l","rtype":"light"}]}]})";
    const auto devices = HueJsonContext::ReadDevices(body);
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_TRUE(devices[0].ProductData);
    EXPECT_EQ(devices[0].ProductData->SoftwareVersion, c.read);
    EXPECT_EQ(devices[0].ProductData->ModelId, "LCT015");
    EXPECT_EQ(devices[0].ProductData->ProductName, "Hue color lamp");
    ASSERT_TRUE(devices[0].Services);
    EXPECT_EQ(devices[0].Services->size(), 1u);
  }
  // The other product texts stay strict.
  EXPECT_THROW(
      HueJsonContext::ReadDevices(R"({"data":[{"id":"d","product_data":{"model_id":7}}]})"),
      json::JsonError);
}

TEST(HueRecordsTest, UpdatesAreWrittenInOrderWithRoundedValues) {
  struct Case {
    const char* name;
    HueLightUpdate update;
    const char* json;
  };
  HueLightUpdate brightness;
  // Ties go to the even digit: 42.125 scales to 4212.5 and becomes 4212, whereas 42.375 scales to
  // 4237.5 and becomes 4238. Both fractions are exact in binary, so these are true ties.
  brightness.Dimming = HueDimming{.Brightness = RoundHalfEven(42.125, 2)};
  HueLightUpdate up;
  up.Dimming = HueDimming{.Brightness = RoundHalfEven(42.375, 2)};
  HueLightUpdate colour;
  // At four places 0.03125 scales to 312.5 and goes down to the even 312, giving 0.0312; 0.3127
  // already fits and is unchanged.
  colour.Colour = HueXyUpdate{{RoundHalfEven(0.03125, 4), RoundHalfEven(0.3127, 4)}};
  HueLightUpdate all;
  all.On = HueOn{true};
  // A whole double is written without a fraction, so 100.0 appears as 100 in the expected text.
  all.Dimming = HueDimming{.Brightness = 100.0};
  all.ColourTemperature = HueMirekUpdate{153};
  const Case cases[] = {
      {"42.125 goes to 42.12", brightness,
       R"({"dimming":{"brightness":42.12},"dynamics":{"duration":100}})"},
      {"42.375 goes to 42.38", up,
       R"({"dimming":{"brightness":42.38},"dynamics":{"duration":100}})"},
      {"x 0.03125 goes to 0.0312", colour,
       R"({"color":{"xy":{"x":0.0312,"y":0.3127}},"dynamics":{"duration":100}})"},
      {"power, brightness and mirek", all,
       R"({"on":{"on":true},"dimming":{"brightness":100},"color_temperature":{"mirek":153},)"
       R"("dynamics":{"duration":100}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case sets a duration, yet each expected text ends with dynamics of 100: the update
    // carries it by default. Quantities left unset are not written at all.
    EXPECT_EQ(HueJsonContext::Serialize(c.update), c.json);
  }
  // Doubles near 1e17 lie 16 apart, so the added 0.5 vanishes and there is nothing to round.
  // Scaled by 100 the value would be 1e19, beyond a signed 64-bit integer, and it must still come
  // back unchanged.
  EXPECT_EQ(RoundHalfEven(1e17 + 0.5, 2), 1e17 + 0.5);
}

TEST(HueRecordsTest, EventsKeepTheirElementsRaw) {
  const auto events = HueJsonContext::ReadEvents(
      R"([{"type":"update","data":[{"type":"light","id":"l1","on":{"on":true}}]},)"
      R"({"type":"weird"},{"type":"add","data":null}])");
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 3u);
  ASSERT_EQ((*events)[0].Data.size(), 1u);
  // An event's data elements stay unparsed until a caller picks a reader for them; here the first
  // goes through the single-light reader.
  const HueLightResource light = HueJsonContext::ReadLight((*events)[0].Data[0]);
  EXPECT_EQ(light.Id, "l1");
  EXPECT_TRUE(light.On->On);
  // An unknown event type without data and a known one with null data both stay in the list, each
  // with no elements.
  EXPECT_TRUE((*events)[1].Data.empty());
  EXPECT_TRUE((*events)[2].Data.empty());
  // A bare null gives no list at all, which callers can tell from an empty one.
  EXPECT_FALSE(HueJsonContext::ReadEvents("null"));
}

TEST(HueRecordsTest, PairingRecords) {
  EXPECT_FALSE(HueJsonContext::ReadConfig(R"({"name":"Hall"})")->BridgeId);
  // A numeric version fails here, unlike the one in a device's product data, which is read as
  // absent.
  EXPECT_THROW(HueJsonContext::ReadConfig(R"({"swversion":1948086000})"), json::JsonError);
  EXPECT_FALSE(HueJsonContext::ReadConfig("null"));
  EXPECT_EQ(HueJsonContext::Serialize(HueRegisterRequest{}),
            R"({"devicetype":"","generateclientkey":true})");
  const auto results = HueJsonContext::ReadRegisterResults(
      R"([{"success":{"username":"u","clientkey":"c"}},{"error":{"type":101}}])");
  // Each entry holds its own success or error, and the reply's order is kept.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Success->Username, "u");
  EXPECT_EQ(results[1].Error->Type, 101);
  const auto cloud = HueJsonContext::ReadCloudBridges(
      R"([{"id":"001788fffe123456","internalipaddress":"192.168.1.40","port":443}])");
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_EQ(cloud[0].InternalIpAddress, "192.168.1.40");
}

TEST(HueBridgeIdTest, NormalisesTheSpellingsOfOneId) {
  struct Case {
    const char* text;
    std::optional<std::string> id;
  };
  // Characters that are not hex digits are dropped before the length is judged, so the 17
  // characters with a "G" leave 16 digits and pass. Seventeen real digits fail, and so does a
  // 12-digit id, which is not padded out.
  const Case cases[] = {
      {"00:17:88:FF:FE:12:34:56", "001788fffe123456"},
      {"00:17:88:12:34:56", std::nullopt},
      {"001788FFFE12345G6", "001788fffe123456"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"001788fffe1234567", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HueBridgeId::Normalise(std::string_view(c.text)), c.id);
  }
  EXPECT_EQ(HueBridgeId::Normalise(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace lumora::hue
