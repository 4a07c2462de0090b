#include "engine/lights/razer/razer_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/model/argument_error.h"

namespace lumora::razer {
namespace {

using ::testing::ElementsAreArray;

struct CommandCase {
  const char* what;
  Bytes frame;
  Bytes payload;
  std::uint8_t checksum;
};

TEST(RazerProtocol, BuildsTheCommandFramesTheLightTakes) {
  const CommandCase cases[] = {
      {"white 100 %", RazerProtocol::Brightness(100), {0x03, 0x03, 0x03, 0x00, 0x20, 0xFF}, 0x83},
      {"white 50 %", RazerProtocol::Brightness(50), {0x03, 0x03, 0x03, 0x00, 0x20, 0x7F}, 0x03},
      {"white 0 %", RazerProtocol::Brightness(0), {0x03, 0x03, 0x03, 0x00, 0x20, 0x00}, 0x7C},
      {"white -5 %", RazerProtocol::Brightness(-5), {0x03, 0x03, 0x03, 0x00, 0x20, 0x00}, 0x7C},
      {"white 150 %", RazerProtocol::Brightness(150), {0x03, 0x03, 0x03, 0x00, 0x20, 0xFF}, 0x83},
      {"5000 K",
       RazerProtocol::Temperature(5000),
       {0x04, 0x03, 0x01, 0x00, 0x20, 0x13, 0x88},
       0xE2},
      {"colour 100 %",
       RazerProtocol::ChromaBrightness(100),
       {0x03, 0x0F, 0x04, 0x00, 0x00, 0xFF},
       0xA8},
      {"red",
       RazerProtocol::Rgb(255, 0, 0),
       {0x0C, 0x0F, 0x02, 0x01, 0x05, 0x01, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00},
       0xA5},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.frame.size(), 105u);
    EXPECT_THAT(Bytes(c.frame.begin(), c.frame.begin() + 10),
                ElementsAreArray({0xAA, 0x00, 0x00, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_THAT(Bytes(c.frame.begin() + 10, c.frame.begin() + 10 + c.payload.size()),
                ElementsAreArray(c.payload));
    for (std::size_t i = 10 + c.payload.size(); i < 103; ++i) EXPECT_EQ(c.frame[i], 0x00) << i;
    EXPECT_EQ(c.frame[103], c.checksum);
    EXPECT_EQ(c.frame[104], 0x00);
  }
}

TEST(RazerProtocol, RegistrationCarriesOurFixedClientAddress) {
  const Bytes frame = RazerProtocol::Registration();
  Bytes expected = {0x48, 0x00, 0x49, 0x01};
  expected.insert(expected.end(), RazerProtocol::kClientHardwareAddress.begin(),
                  RazerProtocol::kClientHardwareAddress.end());
  for (std::uint8_t b : {0x08, 0x53, 0x79, 0x6E, 0x61, 0x70, 0x73, 0x65, 0x33}) {
    expected.push_back(b);
  }
  EXPECT_THAT(Bytes(frame.begin() + 10, frame.begin() + 29), ElementsAreArray(expected));
  EXPECT_EQ(frame, RazerProtocol::Registration());
}

TEST(RazerProtocol, PercentToByte) {
  const std::pair<int, std::uint8_t> cases[] = {{-10, 0x00}, {0, 0x00},   {1, 0x02},  {50, 0x7F},
                                                {99, 0xFC},  {100, 0xFF}, {250, 0xFF}};
  for (const auto& [percent, expected] : cases) {
    EXPECT_EQ(RazerProtocol::PercentToByte(percent), expected) << percent;
  }
}

TEST(RazerTemperature, ClampsToTheLightsRangeInStepsOf100) {
  const std::pair<int, int> cases[] = {{2500, 3000}, {3049, 3000}, {3050, 3100},
                                       {6949, 6900}, {6950, 7000}, {9000, 7000}};
  for (const auto& [kelvin, expected] : cases) {
    EXPECT_EQ(RazerTemperature::Clamp(kelvin), expected) << kelvin;
  }
}

TEST(RazerProtocol, PayloadRegionHolds93Bytes) {
  const Bytes full(93, 0x11);
  const Bytes frame = RazerProtocol::BuildCommand(full);
  EXPECT_EQ(frame.size(), 105u);
  EXPECT_EQ(frame[102], 0x11);
  // 0x5F and 93 bytes of 0x11 (an odd count).
  EXPECT_EQ(frame[103], 0x5F ^ 0x11);

  try {
    RazerProtocol::BuildCommand(Bytes(94, 0x11));
    FAIL() << "a 94-byte payload was accepted";
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "payload");
    EXPECT_THAT(e.what(),
                ::testing::StartsWith("payload is 94 bytes; the frame's payload region is 93."));
  }
}

TEST(RazerProtocol, MacReplies) {
  struct Case {
    const char* what;
    Bytes reply;
    std::optional<std::string> mac;
  };
  const Case cases[] = {
      {"a MAC",
       {0xAA, 0x02, 0x00, 0x0B, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB},
       "01:23:45:67:89:AB"},
      {"zeros", {0xAA, 0x02, 0x00, 0x0B, 0x89, 0, 0, 0, 0, 0, 0}, std::nullopt},
      {"ten bytes", {0xAA, 0x02, 0x00, 0x0A, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89}, std::nullopt},
      {"not a reply",
       {0xAA, 0x01, 0x00, 0x0B, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB},
       std::nullopt},
      {"another tag",
       {0xAA, 0x02, 0x00, 0x0B, 0x88, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB},
       std::nullopt},
      {"no start",
       {0xAB, 0x02, 0x00, 0x0B, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB},
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RazerProtocol::TryParseMacFromReply(c.reply), c.mac) << c.what;
  }
  const Bytes bytes = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x99};
  EXPECT_EQ(RazerProtocol::FormatMac(bytes), "0A:1B:2C:3D:4E:5F");
}

}  // namespace
}  // namespace lumora::razer
