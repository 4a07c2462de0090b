#include "engine/lights/amaran/sidus_mapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lights/amaran/amaran_sighting_payload.h"
#include "engine/lights/amaran/sidus_records.h"
#include "testing/recording_sightings.h"

namespace lumora::amaran {
namespace {

constexpr char kNet[] = "00112233445566778899aabbccddeeff";
constexpr char kApp[] = "0x ffeeddcc bbaa9988 77665544 33221100";
constexpr char kDev[] = "0F0E0D0C0B0A09080706050403020100";

SidusFixtureDto Fixture(std::string mesh, std::string mac, std::string code = "AB001") {
  return {.MeshUuid = std::move(mesh),
          .NodeAddress = 2,
          .MacAddress = std::move(mac),
          .Code = std::move(code),
          .NodeName = "node",
          .Name = "Light",
          .DeviceKey = kDev};
}

SidusPackData Pack(std::vector<SidusMeshDto> meshes, std::vector<SidusFixtureDto> fixtures) {
  return {.Meshs = SidusMeshSet{std::move(meshes)},
          .Fixtures = SidusFixtureSet{std::move(fixtures)}};
}

class SidusMapperTest : public ::testing::Test {
 protected:
  SidusAccount Map(const std::optional<SidusPackData>& data) {
    return SidusMapper::ToAccount(data, &sightings_);
  }
  testing::RecordingSightings sightings_;
};

TEST_F(SidusMapperTest, NothingToMapGivesNoLightsAndNoSightings) {
  const std::vector<std::optional<SidusPackData>> cases = {
      std::nullopt, SidusPackData{}, SidusPackData{.Meshs = SidusMeshSet{{{"m", kNet, kNet}}}},
      Pack({{"m", kNet, kNet}}, {})};
  for (const auto& data : cases) EXPECT_TRUE(Map(data).Lights.empty());
  EXPECT_TRUE(sightings_.All().empty());
}

TEST_F(SidusMapperTest, ALightCarriesItsMeshKeysAddressAndName) {
  const SidusAccount account = Map(Pack({{"m1", kNet, kApp}}, {{.MeshUuid = "m1",
                                                                .NodeAddress = 0x10005,
                                                                .MacAddress = "a4:c1:38:00:ee:01",
                                                                .Code = "XY123",
                                                                .NodeName = "node",
                                                                .Name = "Key",
                                                                .DeviceKey = kDev}}));
  ASSERT_EQ(account.Lights.size(), 1u);
  const SidusMeshLight& light = account.Lights[0];
  EXPECT_EQ(light.Id, "amaran-A4C13800EE01");
  EXPECT_EQ(light.BluetoothAddress, 0xA4C13800EE01u);
  EXPECT_EQ(light.Unicast, 5);
  EXPECT_EQ(light.Name, "Key");
  EXPECT_EQ(light.ProductCode, "XY123");
  EXPECT_EQ(light.NetKey, mesh::Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                       0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(light.AppKey.front(), 0xFF);
  EXPECT_EQ(light.AppKey.size(), 16u);
  EXPECT_EQ(light.DeviceKey.front(), 0x0F);
}

TEST_F(SidusMapperTest, AddressesBecomeIdsOfAtLeastTwelveDigits) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1:2", "amaran-000000000012"},
      {"A4:c1:38:00:EE:01", "amaran-A4C13800EE01"},
      {"0123456789abcdef", "amaran-123456789ABCDEF"},
      {"fedcba9876543210", "amaran-FEDCBA9876543210"}};
  for (const auto& [mac, id] : cases) {
    const auto account = Map(Pack({{"m", kNet, kNet}}, {Fixture("m", mac)}));
    ASSERT_EQ(account.Lights.size(), 1u) << mac;
    EXPECT_EQ(account.Lights[0].Id, id);
  }
}

TEST_F(SidusMapperTest, MalformedAddressesAndKeysFailTheWholeMapping) {
  const std::vector<SidusPackData> cases = {
      Pack({{"m", kNet, kNet}}, {Fixture("m", "a4-c1-38-00-ee-01")}),
      Pack({{"m", kNet, kNet}}, {Fixture("m", "")}),
      Pack({{"m", kNet, kNet}}, {Fixture("m", "11:22:33:44:55:66:77:88:99")}),
      Pack({{"m", "abc", kNet}}, {Fixture("m", "1:2")}),
      Pack({{"m", kNet, "zz"}}, {Fixture("m", "1:2")}),
  };
  for (const auto& data : cases) {
    try {
      Map(data);
      ADD_FAILURE() << "mapped";
    } catch (const std::exception& e) {
      // No key digit is quoted back.
      EXPECT_EQ(std::string(e.what()).find("zz"), std::string::npos);
      EXPECT_EQ(std::string(e.what()).find("abc"), std::string::npos);
    }
  }
}

TEST_F(SidusMapperTest, AFixtureWithoutItsMeshIsLeftOutAndReported) {
  const auto account = Map(Pack({{"Mesh-A", kNet, kNet}, {"Mesh-A", kApp, kApp}},
                                {Fixture("mesh-a", "1:1", "ab12c"), Fixture("Mesh-A", "1:2"),
                                 Fixture("other", "1:3", ""), Fixture("other", "1:4", "ABCDEF")}));
  ASSERT_EQ(account.Lights.size(), 1u);
  EXPECT_EQ(account.Lights[0].Id, "amaran-000000000012");
  // The first of two meshes with one uuid wins.
  EXPECT_EQ(account.Lights[0].NetKey[1], 0x11);
  const auto all = sightings_.All();
  ASSERT_EQ(all.size(), 3u);
  for (const auto& s : all) {
    EXPECT_EQ(s.brand, core::LightBrand::Amaran);
    EXPECT_EQ(s.kind, core::SightingKind::Unsupported);
    EXPECT_EQ(s.stage, core::SightingStage::Pairing);
    EXPECT_EQ(s.failure, nullptr);
  }
  EXPECT_EQ(all[0].PayloadAs<amaran::AmaranAdvertPayload>()->product_code, "AB12C");
  EXPECT_EQ(all[1].payload, nullptr);
  EXPECT_EQ(all[2].payload, nullptr);
}

TEST_F(SidusMapperTest, KeysOfAnotherLengthThanSixteenBytesLeaveTheFixtureOut) {
  struct Case {
    std::string net;
    std::string app;
    std::string device;
    bool kept;
  };
  const std::vector<Case> cases = {
      {kNet, kNet, kDev, true},        {kNet, kNet, "", true},
      {"00112233", kNet, kDev, false}, {kNet, "", kDev, false},
      {kNet, kNet, "0011", false},     {std::string(kNet) + "00", kNet, "", false},
  };
  std::vector<SidusMeshDto> meshes;
  std::vector<SidusFixtureDto> fixtures;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string uuid = "m" + std::to_string(i);
    meshes.push_back({uuid, cases[i].net, cases[i].app});
    SidusFixtureDto f = Fixture(uuid, "10:" + std::to_string(10 + i));
    f.DeviceKey = cases[i].device;
    fixtures.push_back(f);
  }
  const auto account = Map(Pack(meshes, fixtures));
  std::vector<std::string> kept;
  for (const auto& l : account.Lights) kept.push_back(l.Id);
  EXPECT_THAT(kept, ::testing::ElementsAre("amaran-000000001010", "amaran-000000001011"));
  EXPECT_EQ(sightings_.All().size(), 4u);
}

TEST_F(SidusMapperTest, ABlankNameFallsBackToTheNodeNameUnchanged) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"   ", "node 1", "node 1"},
      {"", "", ""},
      {" Desk ", "node", " Desk "},
      {"\t", " n ", " n "}};
  for (const auto& [name, node, expected] : cases) {
    SidusFixtureDto f = Fixture("m", "1:2");
    f.Name = name;
    f.NodeName = node;
    const auto account = Map(Pack({{"m", kNet, kNet}}, {f}));
    ASSERT_EQ(account.Lights.size(), 1u);
    EXPECT_EQ(account.Lights[0].Name, expected);
  }
}

TEST_F(SidusMapperTest, TwoFixturesOfOneAddressBothStay) {
  const auto account = Map(Pack({{"m", kNet, kNet}}, {Fixture("m", "1:2"), Fixture("m", "00:12")}));
  ASSERT_EQ(account.Lights.size(), 2u);
  EXPECT_EQ(account.Lights[0].Id, account.Lights[1].Id);
}

}  // namespace
}  // namespace lumora::amaran
