// The byte- and number-level rules of the driver, case by case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/model/light_id.h"
#include "engine/lights/litra/hid_litra_discovery.h"
#include "engine/lights/litra/hidpp_reply.h"
#include "engine/lights/litra/litra_backlight_writer.h"
#include "engine/lights/litra/litra_light_id.h"
#include "engine/lights/litra/litra_light_writer.h"
#include "engine/lights/litra/litra_model.h"
#include "engine/lights/litra/litra_readers.h"
#include "engine/lights/litra/litra_sighting_payload.h"

namespace lumora::litra {
namespace {

const LitraModel& Glow() {
  static const LitraModel m = *LitraModel::ByProductId(0xC900);
  return m;
}
const LitraModel& BeamLx() {
  static const LitraModel m = *LitraModel::ByProductId(0xC903);
  return m;
}

int Lumens(const Report& r) { return (int{r[4]} << 8) | r[5]; }

struct BrightnessCase {
  int product_id;
  int percent;
  int lumens;
};

class BrightnessReport : public ::testing::TestWithParam<BrightnessCase> {};

TEST_P(BrightnessReport, CarriesTheLumensOfThePercentRoundedHalfToEven) {
  const LitraModel model = *LitraModel::ByProductId(GetParam().product_id);
  const Report r = LitraLightWriter::BuildBrightness(model, GetParam().percent);
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r[0], 0x11);
  EXPECT_EQ(r[1], 0xFF);
  EXPECT_EQ(r[2], model.FeatureIndex);
  EXPECT_EQ(r[3], 0x4C);
  EXPECT_EQ(Lumens(r), GetParam().lumens);
  EXPECT_TRUE(std::all_of(r.begin() + 6, r.end(), [](std::uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrightnessReport,
    ::testing::Values(BrightnessCase{0xC900, 50, 135}, BrightnessCase{0xC900, 1, 22},
                      BrightnessCase{0xC900, 15, 54}, BrightnessCase{0xC900, 0, 20},
                      BrightnessCase{0xC901, 50, 215}, BrightnessCase{0xC903, 25, 122},
                      BrightnessCase{0xC903, 100, 400}, BrightnessCase{0xC903, 150, 400},
                      BrightnessCase{0xC903, -5, 30}));

struct TemperatureCase {
  int kelvin;
  int sent;
};

class TemperatureReport : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(TemperatureReport, CarriesTheNearestHundredWithinTheRange) {
  const Report r = LitraLightWriter::BuildTemperature(BeamLx(), GetParam().kelvin);
  EXPECT_EQ(r[2], 6);
  EXPECT_EQ(r[3], 0x9C);
  EXPECT_EQ(Lumens(r), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, TemperatureReport,
                         ::testing::Values(TemperatureCase{2700, 2700}, TemperatureCase{2749, 2700},
                                           TemperatureCase{2750, 2800}, TemperatureCase{2850, 2800},
                                           TemperatureCase{6450, 6400}, TemperatureCase{7000, 6500},
                                           TemperatureCase{1000, 2700}));

TEST(LitraReportTest, LightPowerReport) {
  EXPECT_EQ(HidppReport::Hex(LitraLightWriter::BuildPower(Glow(), true), 20),
            "11 FF 04 1C 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(HidppReport::Hex(LitraLightWriter::BuildPower(BeamLx(), false), 6),
            "11 FF 06 1C 00 00");
}

TEST(LitraReportTest, BacklightReports) {
  const LitraBacklightFeatures f{0x0A, 0x0C};
  EXPECT_EQ(HidppReport::Hex(LitraBacklightWriter::BuildPower(f, true), 5), "11 FF 0A 4B 01");
  EXPECT_EQ(HidppReport::Hex(LitraBacklightWriter::BuildPower(f, false), 5), "11 FF 0A 4B 00");
  EXPECT_EQ(HidppReport::Hex(LitraBacklightWriter::BuildBrightness(f, 0), 6), "11 FF 0A 2C 00 01");
  EXPECT_EQ(HidppReport::Hex(LitraBacklightWriter::BuildBrightness(f, 150), 6),
            "11 FF 0A 2C 00 64");
  EXPECT_EQ(HidppReport::Hex(LitraBacklightWriter::BuildZoneColour(f, {255, 0x12, 0x34, 0x56}), 15),
            "11 FF 0C 6C 12 34 56 01 02 03 04 05 06 07 00");
  EXPECT_EQ(HidppReport::Hex(LitraBacklightWriter::BuildFrameEnd(f), 8), "11 FF 0C 7C 00 00 01 00");
}

TEST(LitraReportTest, RequestsCarryAtMostSixteenParameters) {
  std::vector<std::uint8_t> many(18, 0xAB);
  const Report r = HidppReport::Build(1, 2, many);
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r[19], 0xAB);
}

struct ClassifyCase {
  const char* name;
  std::vector<std::uint8_t> reply;
  std::size_t received;  // 0: the whole reply
  HidppReplyKind kind;
};

class Classification : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classification, TellsHowAReportRelatesToTheRequest) {
  const Report request = HidppReport::Build(0x06, 0x3C);
  const auto& c = GetParam();
  EXPECT_EQ(HidppReply::Classify(request, c.reply, c.received ? c.received : c.reply.size()),
            c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Classification,
    ::testing::Values(
        ClassifyCase{"reply", {0x11, 0xFF, 0x06, 0x3C, 0x00, 0x96}, 0, HidppReplyKind::Reply},
        ClassifyCase{"reply of four bytes", {0x11, 0xFF, 0x06, 0x3C}, 0, HidppReplyKind::Reply},
        ClassifyCase{"notification of another feature",
                     {0x11, 0xFF, 0x07, 0x00, 0x01},
                     0,
                     HidppReplyKind::None},
        ClassifyCase{"another function", {0x11, 0xFF, 0x06, 0x4C, 0x00}, 0, HidppReplyKind::None},
        ClassifyCase{
            "another software id", {0x11, 0xFF, 0x06, 0x3B, 0x00}, 0, HidppReplyKind::None},
        ClassifyCase{"busy", {0x11, 0xFF, 0xFF, 0x06, 0x3C, 0x08}, 0, HidppReplyKind::Busy},
        ClassifyCase{
            "hid++ 2.0 error", {0x11, 0xFF, 0xFF, 0x06, 0x3C, 0x05}, 0, HidppReplyKind::Error},
        ClassifyCase{"busy cut at five bytes",
                     {0x11, 0xFF, 0xFF, 0x06, 0x3C, 0x08},
                     5,
                     HidppReplyKind::Error},
        ClassifyCase{
            "hid++ 1.0 error", {0x11, 0xFF, 0x8F, 0x06, 0x3C, 0x02}, 0, HidppReplyKind::Error},
        ClassifyCase{"error about another request",
                     {0x11, 0xFF, 0xFF, 0x06, 0x4C, 0x08},
                     0,
                     HidppReplyKind::None},
        ClassifyCase{"short report id", {0x10, 0xFF, 0x06, 0x3C, 0x00}, 0, HidppReplyKind::None},
        ClassifyCase{"three bytes", {0x11, 0xFF, 0x06, 0x3C}, 3, HidppReplyKind::None}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(LitraAckTest, KindsMapToAcknowledgementsAndTheirLogNames) {
  EXPECT_EQ(HidppReply::ToAck(HidppReplyKind::Reply), LitraAck::Acknowledged);
  EXPECT_EQ(HidppReply::ToAck(HidppReplyKind::Busy), LitraAck::Busy);
  EXPECT_EQ(HidppReply::ToAck(HidppReplyKind::Error), LitraAck::Rejected);
  EXPECT_EQ(HidppReply::ToAck(HidppReplyKind::None), LitraAck::NoReply);
  EXPECT_EQ(ToString(LitraAck::NoReply), "NoReply");
}

TEST(LitraModelTest, TableRowsAndBlocks) {
  const LitraModel bt = *LitraModel::ByProductId(0xB903);
  EXPECT_EQ(bt.Name, "Litra Beam LX");
  EXPECT_EQ(bt.Connectivity, core::Connectivity::Bluetooth);
  EXPECT_EQ(bt.IdentityProductId, 0xC903);
  EXPECT_EQ(LitraModel::ByProductId(0xB901)->IdentityProductId, 0xB901);
  EXPECT_EQ(Glow().Icon, core::LightIcon::LitraGlow);
  EXPECT_FALSE(LitraModel::ByProductId(0xB9AA).has_value());
  EXPECT_TRUE(LitraModel::IsInLitraBlock(0xB9AA));
  EXPECT_TRUE(LitraModel::IsInLitraBlock(0xC9FF));
  EXPECT_FALSE(LitraModel::IsInLitraBlock(0x0A00));
}

struct PercentCase {
  int product_id;
  int lumens;
  double percent;
};

class LumensToPercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(LumensToPercent, IsTheShareOfTheRangeWithin0To100) {
  EXPECT_EQ(LitraStateReader::LumensToPercent(GetParam().lumens,
                                              *LitraModel::ByProductId(GetParam().product_id)),
            GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, LumensToPercent,
                         ::testing::Values(PercentCase{0xC900, 20, 0},
                                           PercentCase{0xC900, 250, 100},
                                           PercentCase{0xC900, 300, 100},
                                           PercentCase{0xC900, 10, 0}, PercentCase{0xC901, 215, 50},
                                           PercentCase{0xC903, 122, 25},
                                           PercentCase{0xC903, 120, 24}));

TEST(LitraModelTest, ARowWithoutARangeReadsFull) {
  LitraModel flat = Glow();
  flat.MaxLumen = flat.MinLumen;
  EXPECT_EQ(LitraStateReader::LumensToPercent(0, flat), 100);
}

struct IdCase {
  int identity;
  std::optional<std::string> serial;
  std::optional<std::string> path;
  std::string id;
};

class LightIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(LightIds, AreTheIdentityAndTheTrimmedSerialOrThePath) {
  EXPECT_EQ(LitraLightId::Create(GetParam().identity, GetParam().serial, GetParam().path),
            GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LightIds,
    ::testing::Values(
        IdCase{0xC903, "  2220AB01 ", "/dev/hidraw1", "litra-c903-2220AB01"},
        IdCase{0xC900, " ABC ", std::nullopt, "litra-c900-ABC"},
        IdCase{0xC903, "MOCKBEAMLX01", "mock-litra-beam-lx", "litra-c903-MOCKBEAMLX01"},
        IdCase{0xC901, "  ", "mock-path", "litra-c901-mock-path"},
        // A path with a slash is not key-safe: its hashed form.
        IdCase{0xC901, std::nullopt, "/dev/hidraw2",
               "litra-c901-" + core::LightId::Safe("/dev/hidraw2")},
        IdCase{0x00AB, std::nullopt, std::nullopt, "litra-00ab-" + core::LightId::Safe("")}));

struct CollectionCase {
  std::vector<std::uint16_t> pages;
  int input;
  int output;
  bool hidpp;
};

class CommandCollection : public ::testing::TestWithParam<CollectionCase> {};

TEST_P(CommandCollection, IsTheHidppPageOrTwentyByteReportsWithoutUsages) {
  EXPECT_EQ(LitraHidppCollection::IsCommandCollection(GetParam().pages, GetParam().input,
                                                      GetParam().output),
            GetParam().hidpp);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandCollection,
                         ::testing::Values(CollectionCase{{0x000C, 0xFF43}, 8, 8, true},
                                           CollectionCase{{0x000C}, 20, 20, false},
                                           CollectionCase{{}, 20, 20, true},
                                           CollectionCase{{}, 64, 64, false},
                                           CollectionCase{{}, -1, 20, false}));

TEST(LitraHidPayloadTest, WritesIdsAsFourUpperCaseHexDigits) {
  // A length of 0 is no length; every member is written, "format" first.
  EXPECT_EQ(LitraHidPayload::Create(0x046D, 0xC9FF, 0)->ToJson(),
            R"({"format":"litra.hid","vid":"046D","pid":"C9FF","out_len":null})");
  EXPECT_EQ(LitraHidPayload::Create(0x046D, 0xB903, std::nullopt)->ToJson(),
            R"({"format":"litra.hid","vid":"046D","pid":"B903","out_len":null})");
  EXPECT_EQ(LitraHidPayload::Create(0x046D, 0xB903, 20)->ToJson(),
            R"({"format":"litra.hid","vid":"046D","pid":"B903","out_len":20})");
}

}  // namespace
}  // namespace lumora::litra
