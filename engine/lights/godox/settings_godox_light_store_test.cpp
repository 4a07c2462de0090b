/*
 * Exercises the store against in-memory settings and an in-memory credential store, and looks at
 * both the loaded records and the JSON left behind. Some tests save records through the store;
 * others seed hand-written elements with keys in the settings, to drive the move into the
 * credential store and the skipping of bad elements. Two further tests cover the record itself:
 * its id rule and the model it resolves to.
 */
#include "engine/lights/godox/settings_godox_light_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/json_error.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_light_id.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/credential_kinds.h"
#include "testing/in_memory_settings.h"

namespace lumora::godox {
namespace {

using net::InMemoryCredentialStore;

constexpr char kMac[] = "A4:C1:38:5A:3C:11";
// The MAC address without its colons, in uppercase, behind the prefix; the record constructor
// insists on this form.
constexpr char kId[] = "godox-A4C1385A3C11";
// The three keys share no byte value, so a swapped pair cannot compare equal.
constexpr char kNet[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kApp[] = "101112131415161718191a1b1c1d1e1f";
constexpr char kDev[] = "202122232425262728292a2b2c2d2e2f";

mesh::Bytes Key(const char* hex) { return mesh::HexUtil::ToBytes(hex); }

GodoxLightRecord Record(std::string mac = kMac, std::optional<std::uint16_t> radio = 161,
                        std::string model = "C30R", std::uint16_t unicast = 2) {
  return GodoxLightRecord(GodoxLightId::From(mac), "Key", "DEV1", mac, Key(kNet), Key(kApp),
                          Key(kDev), 1800, 10000, unicast, true, 50, 0, 1, std::move(model), radio);
}

// One stored element as an earlier version wrote it: keys in the settings.
std::string Element(std::string_view id, std::string_view mac, std::string_view extra = "",
                    std::string_view net = kNet) {
  // fmt needs doubled braces for literal ones. The extra text lands just before the closing brace
  // and must bring its own leading comma. Radio id and source address are left out, so the DTO
  // defaults apply unless a test adds them.
  return fmt::format(
      R"({{"Id":"{}","Name":"L","DeviceId":"D","MacAddress":"{}","NetKey":"{}","AppKey":"{}",)"
      R"("DeviceKey":"{}","Unicast":"0002","MinKelvin":2800,"MaxKelvin":6500,)"
      R"("SupportsColour":false,"GmMax":0,"RgbDisplay":0{}}})",
      id, mac, net, kApp, kDev, extra);
}

// The store keeps a reference to settings, and its trace lambda captures this, so both must be
// declared before it, and a Fixture must stay where it was built.
struct Fixture {
  testing::InMemorySettingsService settings;
  std::shared_ptr<InMemoryCredentialStore> credentials =
      std::make_shared<InMemoryCredentialStore>();
  std::vector<std::string> trace;
  SettingsGodoxLightStore store{settings, credentials,
                                [this](std::string_view t) { trace.emplace_back(t); }};

  void Seed(const std::vector<std::string>& elements) {
    std::string text = "[";
    // The text starts as "[", so a size above 1 means that an element is already in and a comma is
    // due.
    for (const std::string& e : elements) text += (text.size() > 1 ? "," : "") + e;
    settings.SetText(SettingsGodoxLightStore::kKey, text + "]");
  }
  std::vector<GodoxLightDto> Stored() {
    // Dereferences the setting unchecked, so something must have been saved or seeded first.
    return GodoxLightDto::ReadList(*settings.GetText(SettingsGodoxLightStore::kKey));
  }
};

TEST(GodoxLightRecordTest, IdMustComeFromTheAddress) {
  EXPECT_EQ(Record().Id(), kId);
  try {
    // Differs from the right id only in letter case, which is enough to be refused.
    GodoxLightRecord("godox-a4c1385a3c11", "", "", kMac, {}, {}, {}, 0, 0, 0, false, 0, 0, 1, "",
                     std::nullopt);
    ADD_FAILURE();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "Id");
    EXPECT_NE(std::string(e.what()).find(
                  "A Godox light id must be derived from its MAC: expected 'godox-A4C1385A3C11', "
                  "got 'godox-a4c1385a3c11'."),
              std::string::npos);
  }
  try {
    // A blank address is reported under its own parameter, ahead of the id comparison.
    GodoxLightRecord("godox-", "", "", " ", {}, {}, {}, 0, 0, 0, false, 0, 0, 1, "", std::nullopt);
    ADD_FAILURE();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "macAddress");
  }
  // The record's printed form must not reveal the network key.
  EXPECT_EQ(Record().ToString().find(kNet), std::string::npos);
}

TEST(GodoxLightRecordTest, Capabilities) {
  struct Case {
    std::optional<std::uint16_t> radio;
    std::string model;
    std::optional<std::string> name;  // of the row; none for a record-made model
    std::int32_t index;
  };
  // An index of -2 means that the index is not compared; it cannot be -1, because IndexOf returns
  // that for a model outside the table. The first row finds its model by radio id alone, the
  // second has a model name, and the third matches nothing and gets the fallback at 207.
  const std::vector<Case> cases = {
      {161, "", "C30R", -2},
      {7, "ML60IIBi", "ML60IIBi", -2},
      {std::nullopt, "No such light", std::nullopt, 207},
  };
  for (const Case& c : cases) {
    const GodoxModelPtr m = Record(kMac, c.radio, c.model).Capabilities();
    EXPECT_EQ(m->Name(), c.name) << c.model;
    if (c.index != -2) EXPECT_EQ(GodoxModel::IndexOf(m.get()), c.index);
    // Compares pointers: the lookup must hand out the shared table row and not an equal copy.
    if (c.name) EXPECT_EQ(m, GodoxModel::ForModel(*c.name));
  }
  EXPECT_EQ(Record(kMac, std::nullopt, "No such light").Capabilities(), GodoxModel::Fallback());

  // Made from the record itself: only the fallback's look selects the last entry.
  auto own = [](double min, double max, bool colour, std::int32_t gm) {
    return GodoxLightRecord(kId, "", "", kMac, {}, {}, {}, min, max, 2, colour, gm, 0, 1, "",
                            std::nullopt);
  };
  // The first record has the fallback's exact look; each of the next three changes one property
  // (minimum kelvin, colour, GM range) and so gets a model of its own, with index -1.
  EXPECT_EQ(GodoxModel::IndexOf(own(2800, 6500, false, 0).Capabilities().get()), 207);
  EXPECT_EQ(GodoxModel::IndexOf(own(2700, 6500, false, 0).Capabilities().get()), -1);
  EXPECT_EQ(GodoxModel::IndexOf(own(2800, 6500, true, 0).Capabilities().get()), -1);
  EXPECT_EQ(GodoxModel::IndexOf(own(2800, 6500, false, 50).Capabilities().get()), -1);
  EXPECT_EQ(own(1800, 10000, true, 100).Capabilities()->SupportsRgbw(), true);
  EXPECT_EQ(own(1800, 10000, true, 100).Gm().Max, 100);
}

TEST(SettingsGodoxLightStoreTest, SavedLightsComeBackWithTheirKeysFromTheStore) {
  Fixture f;
  f.store.Save(Record());
  const std::vector<GodoxLightDto> stored = f.Stored();
  ASSERT_EQ(stored.size(), 1u);
  // The store persisted the keys, so the settings hold empty texts, not nulls.
  EXPECT_EQ(stored[0].NetKey, "");
  EXPECT_EQ(stored[0].AppKey, "");
  EXPECT_EQ(stored[0].DeviceKey, "");
  EXPECT_EQ(stored[0].Unicast, "0002");
  EXPECT_EQ(stored[0].RadioId, "00A1");
  EXPECT_EQ(stored[0].SourceAddress, "0001");
  EXPECT_EQ(f.settings.GetText(SettingsGodoxLightStore::kKey)->find(kNet), std::string::npos);
  const std::vector<GodoxLightRecord> loaded = f.store.LoadLights();
  ASSERT_EQ(loaded.size(), 1u);
  // Equality covers the whole record, so the keys must have come back from the credential store.
  EXPECT_EQ(loaded[0], Record());

  f.store.Save(Record(kMac, std::nullopt));
  EXPECT_EQ(f.Stored()[0].RadioId, "");
}

TEST(SettingsGodoxLightStoreTest, SavingReplacesAndMovesToTheEnd) {
  Fixture f;
  f.store.Save(Record("A4:C1:38:5A:3C:11"));
  f.store.Save(Record("A4:C1:38:5A:3C:22"));
  // Same id as the first save but with unicast 6: it replaces that element and lands behind the
  // second light.
  f.store.Save(Record("A4:C1:38:5A:3C:11", 161, "C30R", 6));
  const std::vector<GodoxLightRecord> loaded = f.store.LoadLights();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].Id(), "godox-A4C1385A3C22");
  EXPECT_EQ(loaded[1].Id(), kId);
  EXPECT_EQ(loaded[1].Unicast, 6);

  // An unchanged count shows that removing an unknown id does not even rewrite the same list.
  const int changes = f.settings.ChangeCount();
  f.store.Remove("godox-000000000000");
  EXPECT_EQ(f.settings.ChangeCount(), changes);
  f.store.Remove(kId);
  ASSERT_EQ(f.store.LoadLights().size(), 1u);
  // Removing a light also takes its keys out of the credential store.
  EXPECT_EQ(
      f.credentials
          ->Read(SettingsGodoxLightStore::kKey, SettingsGodoxLightStore::KeyRecord(kId, "NetKey"))
          .state,
      net::CredentialState::kAbsent);
}

TEST(SettingsGodoxLightStoreTest, StoredElementsReadAsTheyStand) {
  struct Case {
    std::string extra;
    std::uint16_t source;
    std::optional<std::uint16_t> radio;
  };
  // Absent, empty and null source addresses all give 1, "0400" is read as hex and gives 1024, and
  // a member the DTO does not know is ignored.
  const std::vector<Case> cases = {
      {"", 1, std::nullopt},
      {R"(,"SourceAddress":"")", 1, std::nullopt},
      {R"(,"SourceAddress":null)", 1, std::nullopt},
      {R"(,"SourceAddress":"0400")", 1024, std::nullopt},
      {R"(,"RadioId":"00A1")", 1, 161},
      {R"(,"RadioId":"")", 1, std::nullopt},
      {R"(,"Unknown":[1,2])", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Seed({Element(kId, kMac, c.extra)});
    const std::vector<GodoxLightRecord> loaded = f.store.LoadLights();
    ASSERT_EQ(loaded.size(), 1u) << c.extra;
    EXPECT_EQ(loaded[0].SourceAddress, c.source) << c.extra;
    EXPECT_EQ(loaded[0].RadioId, c.radio) << c.extra;
    EXPECT_EQ(loaded[0].Unicast, 2);
    EXPECT_EQ(loaded[0].NetKey, Key(kNet));
  }
}

TEST(SettingsGodoxLightStoreTest, UnreadableElementsAreSkippedAndKept) {
  const std::string good = Element("godox-A4C1385A3C22", "A4:C1:38:5A:3C:22");
  // In order: an id in the wrong case, a blank address, a key with an odd number of digits, a key
  // with a non-hex letter, a source address that stops parsing at G, a radio id above FFFF, and a
  // missing key.
  const std::vector<std::string> bad = {
      Element("godox-a4c1385a3c11", kMac),
      Element("godox-", "  "),
      Element(kId, kMac, "", "0001020"),
      Element(kId, kMac, "", "zz0102030405060708090a0b0c0d0e0f"),
      Element(kId, kMac, R"(,"SourceAddress":"12G4")"),
      Element(kId, kMac, R"(,"RadioId":"10000")"),
      Element(kId, kMac, "", ""),  // no NetKey here nor in the store
  };
  for (const std::string& element : bad) {
    Fixture f;
    // The bad element comes first, so the good one loads only if the loop carries on after a
    // failure.
    f.Seed({element, good});
    // Moving the good element's keys to the store rewrites the list, which is what puts the
    // skipped element at risk and makes the size check below meaningful.
    const std::vector<GodoxLightRecord> loaded = f.store.LoadLights();
    ASSERT_EQ(loaded.size(), 1u) << element;
    EXPECT_EQ(loaded[0].Id(), "godox-A4C1385A3C22");
    ASSERT_EQ(f.trace.size(), 1u) << element;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(f.trace[0].rfind("[godox] ignoring an unreadable stored light ('", 0), 0u);
    // The unreadable element stays as it was.
    EXPECT_EQ(f.Stored().size(), 2u);
  }
}

TEST(SettingsGodoxLightStoreTest, SettingsKeysMoveToTheStore) {
  // Each kind pairs a store behaviour with whether keys should leave the settings: they may go
  // only if the store really persisted them.
  for (const testing::CredentialKind& c : testing::kCredentialKinds) {
    testing::InMemorySettingsService settings;
    auto credentials = std::make_shared<InMemoryCredentialStore>(c.kind);
    SettingsGodoxLightStore store(settings, credentials, [](std::string_view) {});
    settings.SetText(SettingsGodoxLightStore::kKey, "[" + Element(kId, kMac) + "]");
    ASSERT_EQ(store.LoadLights().size(), 1u);
    const std::string text = *settings.GetText(SettingsGodoxLightStore::kKey);
    EXPECT_EQ(text.find(kNet) == std::string::npos, c.moved);
    EXPECT_EQ(text.find(kDev) == std::string::npos, c.moved);
    // The second load must work either way, from the store once the keys have moved or from the
    // settings text where they stayed.
    const std::vector<GodoxLightRecord> again = store.LoadLights();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].DeviceKey, Key(kDev));
  }
}

TEST(SettingsGodoxLightStoreTest, KeysTheStoreCannotGiveNowKeepTheLightAsStored) {
  Fixture f;
  f.store.Save(Record());
  const std::string stored = *f.settings.GetText(SettingsGodoxLightStore::kKey);
  // The saved light's keys are now only in the store, so while it is unavailable the light cannot
  // be built and is skipped with one trace line.
  f.credentials->SetAvailable(false);
  EXPECT_TRUE(f.store.LoadLights().empty());
  ASSERT_EQ(f.trace.size(), 1u);
  EXPECT_EQ(
      f.trace[0].rfind("[godox] ignoring an unreadable stored light ('godox-A4C1385A3C11'", 0), 0u);
  // Another light saved meanwhile leaves the skipped one as it was.
  f.store.Save(Record("A4:C1:38:5A:3C:22"));
  // The second light was saved while the store was unavailable, so it can load now only because
  // Save left its keys in the settings.
  f.credentials->SetAvailable(true);
  const std::vector<GodoxLightRecord> loaded = f.store.LoadLights();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], Record());
  // The first light's element must be unchanged member for member, and still at the front, after
  // the other save rewrote the list.
  EXPECT_EQ(f.Stored()[0], GodoxLightDto::ReadList(stored)[0]);
}

TEST(SettingsGodoxLightStoreTest, SettingThatIsNoListFailsAndStaysPut) {
  // An object in place of the list, an element that is no object, text that is not JSON, and a
  // number given as a string.
  for (const char* text : {"{}", "[1]", "not json", R"([{"GmMax":"3"}])"}) {
    Fixture f;
    f.settings.SetText(SettingsGodoxLightStore::kKey, text);
    EXPECT_THROW(f.store.LoadLights(), json::JsonError) << text;
    // Save and Remove read the list before they write, so the exception leaves the setting exactly
    // as it was, which the last check confirms.
    EXPECT_THROW(f.store.Save(Record()), json::JsonError) << text;
    EXPECT_THROW(f.store.Remove(kId), json::JsonError) << text;
    EXPECT_EQ(f.settings.GetText(SettingsGodoxLightStore::kKey), text);
  }
  // A setting that was never written and a stored null both mean an empty list, not an error.
  Fixture empty;
  EXPECT_TRUE(empty.store.LoadLights().empty());
  empty.settings.SetText(SettingsGodoxLightStore::kKey, "null");
  EXPECT_TRUE(empty.store.LoadLights().empty());
}

}  // namespace
}  // namespace lumora::godox
