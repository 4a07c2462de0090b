/*
 * Exercises the light store against in-memory settings and credentials: list texts go in raw, and
 * the tests check the loaded records, the trace lines and the exact text left behind. Several
 * tests open a second store over the same settings and credentials, as after a restart. The last
 * test covers the address rules of AmaranLightRecord instead.
 */
#include "engine/lights/amaran/settings_amaran_light_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/json/json_error.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/in_memory_settings.h"
#include "testing/trace_recorder.h"

namespace lumora::amaran {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Store = SettingsAmaranLightStore;

// Two different 16-byte keys, so swapping NetKey and AppKey in the store would show.
constexpr char kNet[] = "00112233445566778899aabbccddeeff";
constexpr char kApp[] = "ffeeddccbbaa99887766554433221100";

// The keys stand in the element as plain text, with a blank DeviceKey. The address, unicast and
// kelvin arguments are raw JSON, quotes included, so a case can pass a text where a number
// belongs; extra members are pasted in after MaxKelvin and have to start with a comma.
std::string Element(const std::string& members, const std::string& address = "\"A4C1385A3C11\"",
                    const std::string& unicast = "\"0002\"", const std::string& min = "2700",
                    const std::string& max = "6500") {
  return "{\"Id\":\"amaran-1\",\"Name\":\"Key\",\"Address\":" + address + ",\"NetKey\":\"" +
         std::string(kNet) + "\",\"AppKey\":\"" + kApp +
         "\",\"DeviceKey\":\"\",\"Unicast\":" + unicast + ",\"MinKelvin\":" + min +
         ",\"MaxKelvin\":" + max + members + "}";
}

class SettingsAmaranLightStoreTest : public ::testing::Test {
 protected:
  Store MakeStore() { return Store(settings_, credentials_); }
  void SetList(const std::string& text) { settings_.SetText(Store::kKey, text); }
  std::string List() { return settings_.GetText(Store::kKey).value_or("(none)"); }

  testing::InMemorySettingsService settings_;
  std::shared_ptr<net::InMemoryCredentialStore> credentials_ =
      std::make_shared<net::InMemoryCredentialStore>();
};

TEST_F(SettingsAmaranLightStoreTest, NothingStoredIsNoLights) {
  for (const char* text : {"", "null", "[]"}) {
    // The first case leaves the setting unwritten, so it covers an absent setting rather than an
    // empty text.
    if (*text) SetList(text);
    EXPECT_TRUE(MakeStore().LoadLights().empty()) << text;
  }
}

TEST_F(SettingsAmaranLightStoreTest, AListThatIsNotAnArrayOfObjectsFails) {
  // An object, a non-object element, broken JSON and a bare string: each has to fail the whole
  // load instead of being skipped like an unreadable light.
  for (const char* text : {"{}", "[1]", "[{]", "\"x\""}) {
    SetList(text);
    EXPECT_THROW(MakeStore().LoadLights(), json::JsonError) << text;
    // A list that cannot be read must not be overwritten.
    EXPECT_EQ(List(), text);
  }
}

TEST_F(SettingsAmaranLightStoreTest, ReadsEachMember) {
  struct Case {
    const char* what;
    std::string element;
    std::uint16_t source;
    std::optional<std::string> device_id;
  };
  const std::string zero_addr =
      "{\"Id\":\"amaran-A4:C1:38:5A:3C:11\",\"Address\":\"000000000000\"}";
  // The rows that spell out their own element carry blank key members, because an absent one would
  // make the light unreadable. Hexadecimal 0400 is 4 times 256, so 1024, and the recovery rows
  // turn on the address being 0 or left out.
  const Case cases[] = {
      {"no source address", Element(""), 1, std::nullopt},
      {"empty source address", Element(",\"SourceAddress\":\"\""), 1, std::nullopt},
      {"source 0400", Element(",\"SourceAddress\":\"0400\""), 1024, std::nullopt},
      {"device id stored", Element(",\"DeviceId\":\"abc\""), 1, "abc"},
      {"device id in the light id",
       "{\"Id\":\"amaran-A4:C1:38:5A:3C:11\",\"Address\":\"000000000000\",\"NetKey\":\"\","
       "\"AppKey\":\"\",\"DeviceKey\":\"\"}",
       1, "A4:C1:38:5A:3C:11"},
      {"guid in the light id",
       "{\"Id\":\"amaran-0f8fad5b-d9cb-469f-a165-70867728950e\",\"NetKey\":\"\",\"AppKey\":\"\","
       "\"DeviceKey\":\"\"}",
       1, "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"address set: no recovery",
       "{\"Id\":\"amaran-A4:C1:38:5A:3C:11\",\"Address\":\"000000000001\",\"NetKey\":\"\","
       "\"AppKey\":\"\",\"DeviceKey\":\"\"}",
       1, std::nullopt},
      {"rest neither address nor guid",
       "{\"Id\":\"amaran-lamp\",\"NetKey\":\"\",\"AppKey\":\"\",\"DeviceKey\":\"\"}", 1,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SetList("[" + c.element + "]");
    const auto lights = MakeStore().LoadLights();
    ASSERT_EQ(lights.size(), 1u) << c.what;
    EXPECT_EQ(lights[0].SourceAddress, c.source) << c.what;
    EXPECT_EQ(lights[0].DeviceId, c.device_id) << c.what;
  }
  SetList("[" + Element(",\"ProductCode\":\"400U5\"") + "]");
  const auto r = MakeStore().LoadLights().at(0);
  EXPECT_EQ(r.BluetoothAddress, 0xA4C1385A3C11u);
  EXPECT_EQ(r.Unicast, 2);
  EXPECT_EQ(r.MinKelvin, 2700);
  EXPECT_EQ(r.MaxKelvin, 6500);
  EXPECT_EQ(r.ProductCode, "400U5");
  EXPECT_EQ(r.NetKey, mesh::HexUtil::ToBytes(kNet));
  EXPECT_EQ(r.AppKey, mesh::HexUtil::ToBytes(kApp));
  EXPECT_TRUE(r.DeviceKey.empty());
  // Without a stored DeviceId the address is used, as 12 hexadecimal digits.
  EXPECT_EQ(r.EffectiveDeviceId(), "A4C1385A3C11");
  // 0011 opens the text of kNet, so this checks that a printed record does not show its key.
  EXPECT_THAT(r.ToString(), ::testing::Not(HasSubstr("0011")));
}

TEST_F(SettingsAmaranLightStoreTest, AnUnreadableElementIsSkippedAndKept) {
  struct Case {
    const char* what;
    std::string element;
  };
  // Each row breaks one check: "10000" is 65536, one more than 16 bits hold, "abc" has half a byte
  // left over, 7000 is above 6500, and the last row lacks NetKey altogether.
  const Case cases[] = {
      {"address not hex", Element("", "\"XYZ\"")},
      {"unicast too large", Element("", "\"1\"", "\"10000\"")},
      {"odd key digits",
       "{\"Id\":\"amaran-1\",\"NetKey\":\"abc\",\"AppKey\":\"\",\"DeviceKey\":\"\"}"},
      {"min above max", Element("", "\"1\"", "\"0002\"", "7000", "6500")},
      {"kelvin not a number", Element("", "\"1\"", "\"0002\"", "\"warm\"")},
      {"no key member", "{\"Id\":\"amaran-1\",\"AppKey\":\"\",\"DeviceKey\":\"\"}"},
  };
  // Placed after the bad element, it shows that loading goes on past a failure.
  const std::string good =
      "{\"Id\":\"amaran-2\",\"NetKey\":\"\",\"AppKey\":\"\",\"DeviceKey\":\"\"}";
  for (const auto& c : cases) {
    testing::TraceRecorder trace;
    // A fresh store per case keeps an earlier entry for amaran-1 from supplying the NetKey that
    // the last row lacks.
    credentials_ = std::make_shared<net::InMemoryCredentialStore>();
    const std::string text = "[" + c.element + "," + good + "]";
    SetList(text);
    const auto lights = MakeStore().LoadLights();
    ASSERT_EQ(lights.size(), 1u) << c.what;
    EXPECT_EQ(lights[0].Id, "amaran-2") << c.what;
    EXPECT_THAT(trace.Matching("[amaran]"),
                ElementsAre(::testing::StartsWith(
                    "[amaran] ignoring an unreadable stored light ('amaran-1'): ")))
        << c.what;
    // Nothing was moved, so the element stays exactly as stored.
    EXPECT_EQ(List(), text) << c.what;
  }
}

TEST_F(SettingsAmaranLightStoreTest, OlderKeysMoveToTheCredentialStoreOnlyOncePersisted) {
  SetList("[" + Element("") + "]");
  // A separate object, so the second half starts with credentials_ still empty.
  auto session = std::make_shared<net::InMemoryCredentialStore>(
      net::InMemoryCredentialStore::Kind::kSessionOnly);
  Store(settings_, session).LoadLights();
  EXPECT_THAT(List(), HasSubstr(kNet));  // kept for this session only: the text stays

  Store(settings_, credentials_).LoadLights();
  EXPECT_THAT(List(), ::testing::Not(HasSubstr(kNet)));
  EXPECT_THAT(List(), HasSubstr("\"NetKey\":\"\""));
  // The list no longer holds the texts, so these keys can only have come from the credential
  // store.
  const auto lights = MakeStore().LoadLights();
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0].NetKey, mesh::HexUtil::ToBytes(kNet));
  EXPECT_EQ(lights[0].AppKey, mesh::HexUtil::ToBytes(kApp));
}

TEST_F(SettingsAmaranLightStoreTest, ALockedKeyringSkipsTheLightAndKeepsItsElement) {
  SetList("[" + Element("") + "]");
  MakeStore().LoadLights();  // keys moved
  const std::string stored = List();
  // With the texts blanked, the credential store is the only source of the keys, so its refusal
  // has to skip the light.
  credentials_->SetAvailable(false);
  testing::TraceRecorder trace;
  EXPECT_TRUE(MakeStore().LoadLights().empty());
  EXPECT_THAT(trace.Matching("[amaran]"),
              ElementsAre(HasSubstr("skipping stored light ('amaran-1')")));
  EXPECT_EQ(List(), stored);
  credentials_->SetAvailable(true);
  // Nothing was rewritten meanwhile, so the light comes back as soon as the store answers.
  EXPECT_EQ(MakeStore().LoadLights().size(), 1u);
}

TEST_F(SettingsAmaranLightStoreTest, SaveReplacesAndAppendsWithKeysOnlyInTheCredentialStore) {
  AmaranLightRecord a{.Id = "amaran-a",
                      .Name = "A",
                      .BluetoothAddress = 1,
                      .NetKey = mesh::HexUtil::ToBytes(kNet),
                      .AppKey = mesh::HexUtil::ToBytes(kApp),
                      .Unicast = 2,
                      .MinKelvin = 2700,
                      .MaxKelvin = 6500};
  // Same name, address and keys; only the id tells the two lights apart.
  AmaranLightRecord b = a;
  b.Id = "amaran-b";
  auto store = MakeStore();
  store.Save(a);
  store.Save(b);
  // The exact text pins member order, zero padding, blank key members and null for unset options.
  EXPECT_EQ(
      List(),
      "[{\"Id\":\"amaran-a\",\"Name\":\"A\",\"Address\":\"000000000001\",\"NetKey\":\"\","
      "\"AppKey\":\"\",\"DeviceKey\":\"\",\"Unicast\":\"0002\",\"MinKelvin\":2700,"
      "\"MaxKelvin\":6500,\"SourceAddress\":\"0001\",\"ProductCode\":null,\"DeviceId\":null},"
      "{\"Id\":\"amaran-b\",\"Name\":\"A\",\"Address\":\"000000000001\",\"NetKey\":\"\","
      "\"AppKey\":\"\",\"DeviceKey\":\"\",\"Unicast\":\"0002\",\"MinKelvin\":2700,"
      "\"MaxKelvin\":6500,\"SourceAddress\":\"0001\",\"ProductCode\":null,\"DeviceId\":null}]");
  a.Name = "A2";
  store.Save(a);
  auto lights = store.LoadLights();
  ASSERT_EQ(lights.size(), 2u);
  // Saving a again moved it behind b. The comparison with a also covers the keys, read back from
  // the credential store.
  EXPECT_EQ(lights[0].Id, "amaran-b");
  EXPECT_EQ(lights[1], a);

  const int changes = settings_.ChangeCount();
  store.Remove("amaran-x");
  // An unknown id must not cause a settings write.
  EXPECT_EQ(settings_.ChangeCount(), changes);
  store.Remove("amaran-a");
  lights = store.LoadLights();
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_FALSE(
      credentials_->Read(Store::kKey, Store::CredentialName("amaran-a", "NetKey")).Found());
}

TEST_F(SettingsAmaranLightStoreTest, ColonAddressesAndVerifiedAddress) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t address;
  };
  const Case cases[] = {{"A4:C1:38:5A:3C:11", true, 0xA4C1385A3C11u},
                        {"a4:c1:38:5a:3c:11", true, 0xA4C1385A3C11u},
                        {"00:00:00:00:00:00", false, 0},
                        {"A4-C1-38-5A-3C-11", false, 0},
                        {"A4:C1:38:5A:3C:1", false, 0},
                        {"A4:C1:38:5A:3C:1G", false, 0}};
  for (const auto& c : cases) {
    // Starts at 7, so the zero expected of a failed parse shows that the output is overwritten.
    std::uint64_t address = 7;
    EXPECT_EQ(AmaranLightRecord::TryParseColonAddress(c.text, address), c.ok) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
  }
  struct Verified {
    std::optional<std::string> device_id;
    std::uint64_t bluetooth;
    std::uint64_t want;
  };
  // A device id that parses gives the address if the Bluetooth one is 0 or equal; against 5 it is
  // a conflict and gives 0. An id that does not parse, such as all zeros, or no id at all leaves
  // the Bluetooth address 5.
  const Verified verified[] = {{"A4:C1:38:5A:3C:11", 0, 0xA4C1385A3C11u},
                               {"A4:C1:38:5A:3C:11", 0xA4C1385A3C11u, 0xA4C1385A3C11u},
                               {"A4:C1:38:5A:3C:11", 5, 0},
                               {"00:00:00:00:00:00", 5, 5},
                               {std::nullopt, 5, 5}};
  for (const auto& v : verified) {
    AmaranLightRecord r;
    r.DeviceId = v.device_id;
    r.BluetoothAddress = v.bluetooth;
    EXPECT_EQ(r.VerifiedBluetoothAddress(), v.want) << v.device_id.value_or("-");
  }
}

}  // namespace
}  // namespace lumora::amaran
