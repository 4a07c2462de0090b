/*
 * Checks the WLED data conversions without any network: JSON updates and replies, info payloads,
 * MAC text, mDNS answers, and brightness, temperature and channel values. Most tests run a table
 * of inputs with their expected results, and the edge cases sit beside the ordinary ones. The mDNS
 * cases build whole answers from records, so the port, the address and the Razer filter are
 * checked together.
 */
#include "engine/lights/wled/wled_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/json_error.h"
#include "engine/lights/wled/wled_device.h"
#include "engine/lights/wled/wled_mdns.h"
#include "engine/lights/wled/wled_wire.h"

namespace lumora::wled {
namespace {

using net::Mdns;

TEST(WledRecordsTest, UpdatesAreWrittenCompactInMemberOrderWithoutAbsentValues) {
  struct Case {
    WledStateUpdate update;
    const char* json;
  };
  // "tt" and "fx" are plain ints and so appear even at 0, while the optional members vanish when
  // unset. The last case has a cct but no colour, so "col" is missing from its segment.
  const Case cases[] = {
      {{.On = true, .Transition = 0}, R"({"on":true,"tt":0})"},
      {{.Segment = WledSegmentUpdate{.Colours = std::vector<std::vector<int>>{{255, 0, 0, 0}}}},
       R"({"tt":0,"seg":{"col":[[255,0,0,0]],"fx":0}})"},
      {{.On = false, .Brightness = 102, .Segment = WledSegmentUpdate{.Id = 1, .Cct = 66}},
       R"({"on":false,"bri":102,"tt":0,"seg":{"id":1,"cct":66,"fx":0}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(WledJsonContext::Serialize(c.update), c.json);
}

TEST(WledRecordsTest, RepliesReadAbsentAndNullAsAbsentAndRefuseMistypedMembers) {
  // "transition", "fx" and "wifi" have no field in the records and must be skipped. The second
  // colour has three channels, so the reader must not insist on four.
  const auto full = WledJsonContext::ReadStateInfo(
      R"({"state":{"on":true,"bri":128,"mainseg":1,"transition":7,
          "seg":[{"id":1,"sel":false,"col":[[255,0,0,12],[0,0,0]],"cct":97,"fx":3}]},
         "info":{"mac":"aabbccddeeff","name":"Strip","ver":"0.14.4","leds":{"count":30,"lc":7},
                 "wifi":{"rssi":-50}}})");
  ASSERT_TRUE(full && full->State && full->Info);
  EXPECT_EQ(full->State->Brightness, 128);
  ASSERT_TRUE(full->State->Segments);
  EXPECT_EQ(full->State->Segments->at(0).Colours.at(0), (std::vector<int>{255, 0, 0, 12}));
  EXPECT_EQ(full->Info->Leds->LightCapabilities, 7);

  // An explicit null and a missing member must read alike: "on" is null here, while "leds" is not
  // there at all.
  const auto sparse = WledJsonContext::ReadStateInfo(
      R"({"state":{"on":null,"seg":[{"id":0}]},"info":{"name":null}})");
  ASSERT_TRUE(sparse && sparse->State && sparse->Info);
  EXPECT_FALSE(sparse->State->On);
  EXPECT_TRUE(sparse->State->Segments->at(0).Colours.empty()) << "\"col\" missing: no colour";
  EXPECT_FALSE(sparse->Info->Name);
  EXPECT_FALSE(sparse->Info->Leds);
  EXPECT_EQ(InfoPayload(*sparse->Info), nullptr) << "no part: no payload";

  const auto no_segments = WledJsonContext::ReadStateInfo(R"({"state":{"on":true}})");
  EXPECT_FALSE(no_segments->State->Segments);
  EXPECT_EQ(WledJsonContext::ReadStateInfo("null"), std::nullopt);

  // One wrong member fails the whole reply, even deep inside a segment. A fraction is refused for
  // an int, a quoted number is not converted, and an array is no reply.
  for (const char* mistyped :
       {R"({"state":{"seg":[{"col":["FF0000"]}]}})", R"({"state":{"on":"yes"}})",
        R"({"info":{"mac":12}})", R"({"info":{"leds":{"lc":"1"}}})", R"({"state":{"bri":12.5}})",
        R"([1])"}) {
    EXPECT_THROW(WledJsonContext::ReadStateInfo(mistyped), json::JsonError) << mistyped;
  }
}

TEST(WledRecordsTest, InfoPayloadCarriesTheLedPartOnlyWithACountOrLc) {
  // The MAC and the name are set here to show that they stay out of the payload. Unlike in an
  // update, absent parts are written as null.
  const WledInfo info{.Mac = "aabbccddeeff", .Name = "n", .Version = "0.14.4", .Arch = "esp32"};
  EXPECT_EQ(InfoPayload(info)->ToJson(),
            R"({"format":"wled.info","ver":"0.14.4","arch":"esp32","brand":null,"product":null,)"
            R"("leds":null})");
  // A count alone is enough for the "leds" object; the missing "lc" is then null inside it.
  const auto counted = WledInfoPayload::Create(std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt, 30, std::nullopt);
  EXPECT_EQ(counted->ToJson(),
            R"({"format":"wled.info","ver":null,"arch":null,"brand":null,"product":null,)"
            R"("leds":{"count":30,"lc":null}})");
}

TEST(WledMacTest, NormalisesTwelveHexDigits) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> mac;
  };
  // Twelve hex digits pass bare or with dashes or colons, and come out in upper case with colons.
  // Eleven or fourteen digits, spaces, or a letter beyond F give none.
  const Case cases[] = {
      {"aabbccddeeff", "AA:BB:CC:DD:EE:FF"},
      {"AA-BB-CC-DD-EE-FF", "AA:BB:CC:DD:EE:FF"},
      {"aa:bb:cc:dd:ee:ff", "AA:BB:CC:DD:EE:FF"},
      {"aabbccddeef", std::nullopt},
      {"aabbccddeeff00", std::nullopt},
      {"aa bb cc dd ee ff", std::nullopt},
      {"gabbccddeeff", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WledMac::Normalise(c.text), c.mac) << c.text.value_or("<absent>");
  }
}

TEST(WledMdnsTest, SerialComesFromTheFirstMacEntry) {
  struct Case {
    std::vector<std::string> txt;
    std::optional<std::string> serial;
  };
  // The match needs the "=", so "mac" and "macaddr=" do not count. In the fourth case "mac=zz"
  // matches first and is no valid MAC, so the good entry after it is not tried.
  const Case cases[] = {
      {{"MAC=aabbccddeeff"}, "AA:BB:CC:DD:EE:FF"},
      {{"mac"}, std::nullopt},
      {{"macaddr=aabbccddeeff"}, std::nullopt},
      {{"mac=zz", "mac=aabbccddeeff"}, std::nullopt},  // the first entry decides
      {{"id=1", "Mac=001122334455"}, "00:11:22:33:44:55"},
  };
  for (const Case& c : cases) EXPECT_EQ(WledMdns::SerialFromTxt(c.txt), c.serial);
}

TEST(WledMdnsTest, AnswersBecomeDevicesUnlessTheyMarkARazerLight) {
  // The port travels only in the SRV record, so with srv false the port argument has no effect.
  const auto answer = [](std::uint16_t port, std::vector<std::string> txt, bool srv = true) {
    std::vector<Mdns::Record> records{
        Mdns::Record::Ptr("_wled._tcp.local", "Strip._wled._tcp.local"),
        Mdns::Record::Txt("Strip._wled._tcp.local", std::move(txt)),
        Mdns::Record::A("wled-strip.local", boost::asio::ip::make_address_v4("192.0.2.7"))};
    if (srv)
      records.push_back(Mdns::Record::Srv("Strip._wled._tcp.local", port, "wled-strip.local"));
    return records;
  };
  struct Case {
    std::vector<Mdns::Record> records;
    std::optional<int> port;  // none: no device
  };
  // Port 0 and a missing SRV both fall back to 80. A Razer light is recognised either by port
  // 10003 with no TXT entries or by its TXT entry on the ordinary port 80.
  const Case cases[] = {
      {answer(80, {"mac=aabbccddeeff"}), 80},
      {answer(8080, {}), 8080},
      {answer(0, {}), 80},
      {answer(0, {}, false), 80},
      {answer(10003, {}), std::nullopt},
      {answer(80, {"p=VID_1532&PID_0F1A"}), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<WledDevice> devices = WledMdns::DevicesFrom(c.records);
    if (!c.port) {
      EXPECT_TRUE(devices.empty());
      continue;
    }
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Port, *c.port);
    EXPECT_EQ(devices[0].Address.to_string(), "192.0.2.7");
  }
  const auto named = WledMdns::DevicesFrom(answer(80, {"mac=aabbccddeeff"}));
  EXPECT_EQ(named.at(0).Serial, "AA:BB:CC:DD:EE:FF");
}

TEST(WledWireTest, ConversionsToAndFromTheWire) {
  struct Brightness {
    double percent;
    int bri;
  };
  // 40 percent is 0.40 * 255 = 102, and 50 percent gives 127.5, which rounds up to 128. The result
  // never goes below 1, so 0, 0.1 and -5 all give 1, and 140 is held at 255.
  for (const Brightness& c :
       {Brightness{50, 128}, Brightness{100, 255}, Brightness{0, 1}, Brightness{0.1, 1},
        Brightness{40, 102}, Brightness{-5, 1}, Brightness{140, 255}}) {
    EXPECT_EQ(WledWire::ToWireBrightness(c.percent), c.bri) << c.percent;
  }
  // 128 * 100 / 255 is about 50.196, so 50 percent does not come back exactly.
  EXPECT_NEAR(WledWire::FromWireBrightness(128), 50.196, 0.001);
  struct Kelvin {
    double kelvin;
    int cct;
  };
  // The results fit 32 K per step from 1900 K: 4000 gives 2100 / 32 = 65.6, so 66, and 5000 gives
  // 96.9, so 97. 1800 and 12000 lie outside the scale and are held at 0 and 255.
  for (const Kelvin& c : {Kelvin{4000, 66}, Kelvin{2700, 25}, Kelvin{1800, 0}, Kelvin{12000, 255},
                          Kelvin{5000, 97}}) {
    EXPECT_EQ(WledTemperature::ToWire(c.kelvin), c.cct) << c.kelvin;
  }
  // The way back is 1900 + 97 * 32 = 5004, so 5000 K returns 4 K higher.
  EXPECT_EQ(WledTemperature::FromRelative(97), 5004);
  EXPECT_EQ(WledWire::ToWireLevel(50), 128);
  // A level may be 0, unlike a brightness, whose lowest value is 1.
  EXPECT_EQ(WledWire::ToWireLevel(0), 0);
  // Channels are held to 0..255, so 300 becomes 255 and -4 becomes 0; index 3 is past the two
  // entries and reads as 0.
  EXPECT_EQ(WledWire::Channel({300, -4}, 0), 255);
  EXPECT_EQ(WledWire::Channel({300, -4}, 1), 0);
  EXPECT_EQ(WledWire::Channel({300, -4}, 3), 0);
}

TEST(WledWireTest, ChannelsFromLightCapabilities) {
  struct Case {
    std::optional<int> lc;
    WledChannels channels;
  };
  // Bit 0 is RGB, bit 1 white and bit 2 CCT, so 7 sets all three. An absent, zero or negative
  // value falls back to RGB.
  const Case cases[] = {
      {std::nullopt, {.Rgb = true}},
      {0, {.Rgb = true}},
      {-1, {.Rgb = true}},
      {1, {.Rgb = true}},
      {2, {.White = true}},
      {7, {true, true, true}},
      {4, {.Cct = true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WledChannels::FromLightCapabilities(c.lc), c.channels) << c.lc.value_or(-99);
  }
  // The CCT range is the span of the wire scale: 1900 + 255 * 32 = 10060. A light with RGB only
  // has a range of its own.
  EXPECT_EQ(WledChannels{.Cct = true}.TemperatureRange(), (core::KelvinRange{1900, 10060}));
  EXPECT_EQ(WledChannels{.Rgb = true}.TemperatureRange(), (core::KelvinRange{1700, 10000}));
}

}  // namespace
}  // namespace lumora::wled
