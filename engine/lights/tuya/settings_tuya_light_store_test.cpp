#include "engine/lights/tuya/settings_tuya_light_store.h"

#include <gtest/gtest.h>

#include "engine/base/json/json_error.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/in_memory_settings.h"

namespace lumora::tuya {
namespace {

using net::InMemoryCredentialStore;

constexpr std::string_view kKey = "lights.tuya";

TEST(TuyaLightRecordTest, DefaultsAndSchemas) {
  const auto only_id = TuyaJsonContext::Read(R"([{"devId":"a"}])");
  ASSERT_EQ(only_id.size(), 1u);
  const TuyaLightRecord& r = only_id[0];
  EXPECT_EQ(r.Family, 2);
  EXPECT_TRUE(r.HasMode);
  EXPECT_FALSE(r.HasWhite || r.HasTemperature || r.HasColour);
  EXPECT_FALSE(r.BrightnessMax);
  EXPECT_TRUE(r.LocalKey.empty() && r.Version.empty() && r.Address.empty() && r.Name.empty());
  EXPECT_EQ(r.Schema(), TuyaLightSchema(2, false, false, false, true, 1000));

  struct Case {
    std::string json;
    TuyaLightSchema schema;
  };
  for (const Case& c : {Case{R"([{"devId":"a","family":1,"white":true,"brightnessMax":1000}])",
                             TuyaLightSchema(1, true, false, false, true, 1000)},
                        Case{R"([{"devId":"a","family":1,"white":true,"brightnessMax":255}])",
                             TuyaLightSchema(1, true, false, false, true, 255)},
                        Case{R"([{"devId":"a","family":1,"white":true,"brightnessMax":null}])",
                             TuyaLightSchema(1, true, false, false, true, 255)},
                        Case{R"([{"devId":"a","family":3,"white":true,"mode":true}])",
                             TuyaLightSchema(3, true, false, false, false, 255)}}) {
    EXPECT_EQ(TuyaJsonContext::Read(c.json)[0].Schema(), c.schema) << c.json;
  }
  EXPECT_EQ(TuyaJsonContext::Read(R"([{"devId":"a","family":3,"white":true,"mode":true}])")[0]
                .Schema()
                .BrightnessMin(),
            25);
}

TEST(TuyaLightRecordTest, ReadsThatFailWhole) {
  for (const char* json :
       {R"([{"devId":"a","family":null}])", R"([{"devId":"a","mode":"yes"}])",
        R"([{"devId":"a","family":1.5}])", R"([{"devId":"a","brightnessMax":2.5}])",
        R"([{"devId":"a","family":"2"}])", R"({"devId":"a"})", "[1]", "[{"}) {
    EXPECT_THROW(TuyaJsonContext::Read(json), json::JsonError) << json;
  }
  EXPECT_TRUE(TuyaJsonContext::Read("null").empty());
  // Unknown members, "LightId" and a JSON null for a text are passed over.
  const auto r = TuyaJsonContext::Read(R"([{"devId":"a","LightId":"x","name":null,"extra":[1]}])");
  EXPECT_EQ(r[0].Name, "");
}

TEST(TuyaLightRecordTest, EndpointsNeedAKeyAVersionAndANumericAddress) {
  TuyaLightRecord r;
  r.DevId = "a";
  r.LocalKey = "0123456789abcdef";
  r.Version = " 3.4";
  r.Address = "192.168.1.40";
  ASSERT_TRUE(r.Endpoint());
  EXPECT_EQ(r.Endpoint()->Version, TuyaVersion::V34);
  EXPECT_FALSE(r.Endpoint()->Device22);
  struct Case {
    std::string key, version, address;
  };
  for (const Case& c :
       {Case{"0123456789abcde", "3.4", "192.168.1.40"},
        Case{"0123456789abcdef", "3.1", "192.168.1.40"},
        Case{"0123456789abcdef", "3.4", "light.local"}, Case{"0123456789abcdef", "3.4", ""}}) {
    TuyaLightRecord bad = r;
    bad.LocalKey = c.key;
    bad.Version = c.version;
    bad.Address = c.address;
    EXPECT_FALSE(bad.Endpoint()) << c.key << " " << c.version << " " << c.address;
  }
  TuyaEndpoint d22 = *r.Endpoint();
  d22.Device22 = true;
  EXPECT_NE(d22, *r.Endpoint());
  EXPECT_EQ(r.Endpoint()->ToString().find("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(r.ToString().find("0123456789abcdef"), std::string::npos);
}

TEST(TuyaLightRecordTest, WrittenFormHasItsFixedOrderAndNoKey) {
  TuyaLightRecord r;
  r.DevId = "bf01";
  r.LocalKey = "0123456789abcdef";
  r.Version = "3.3";
  r.Address = "10.0.0.5";
  r.Name = "Desk";
  r.Apply(TuyaLightSchema(1, true, true, false, true, 255));
  EXPECT_EQ(TuyaJsonContext::Write({r}),
            R"([{"devId":"bf01","version":"3.3","address":"10.0.0.5","name":"Desk","family":1,)"
            R"("mode":true,"white":true,"temperature":true,"colour":false,"brightnessMax":255,)"
            R"("LightId":"tuya-bf01"}])");
}

class SettingsTuyaLightStoreTest : public ::testing::Test {
 protected:
  SettingsTuyaLightStore Store(std::shared_ptr<net::ICredentialStore> credentials) {
    return SettingsTuyaLightStore(settings_, std::move(credentials),
                                  [this](std::string_view text) { warnings_.emplace_back(text); });
  }
  std::string Saved() { return settings_.GetText(kKey).value_or(""); }
  static std::string Legacy(const char* id, const char* key) {
    return std::string(R"({"devId":")") + id + R"(","localKey":")" + key +
           R"(","version":"3.3","address":"10.0.0.5"})";
  }

  testing::InMemorySettingsService settings_;
  std::vector<std::string> warnings_;
};

TEST_F(SettingsTuyaLightStoreTest, EmptyValuesLoadEmpty) {
  auto credentials = std::make_shared<InMemoryCredentialStore>();
  for (const char* text : {"", "[]", "null"}) {
    settings_.SetText(kKey, text);
    EXPECT_TRUE(Store(credentials).Load().empty()) << text;
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(SettingsTuyaLightStoreTest, KeysLiveInTheCredentialStore) {
  auto credentials = std::make_shared<InMemoryCredentialStore>();
  auto store = Store(credentials);
  TuyaLightRecord r;
  r.DevId = "bf01";
  r.LocalKey = "0123456789abcdef";
  store.Save({r});
  EXPECT_EQ(Saved().find("localKey"), std::string::npos);
  EXPECT_EQ(Saved().find("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(credentials->Read(kKey, "bf01").secret, "0123456789abcdef");
  EXPECT_EQ(store.Load()[0].LocalKey, "0123456789abcdef");
  store.Save({});
  EXPECT_EQ(credentials->Read(kKey, "bf01").state, net::CredentialState::kAbsent);
}

TEST_F(SettingsTuyaLightStoreTest, AnOldKeyLeavesTheSettingsOnlyOnceTheStoreKeptIt) {
  struct Case {
    std::string name;
    std::shared_ptr<InMemoryCredentialStore> credentials;
    bool leaves;
  };
  auto locked = std::make_shared<InMemoryCredentialStore>();
  locked->SetAvailable(false);
  const std::vector<Case> cases = {
      {"persistent", std::make_shared<InMemoryCredentialStore>(), true},
      {"session only",
       std::make_shared<InMemoryCredentialStore>(InMemoryCredentialStore::Kind::kSessionOnly),
       false},
      {"unavailable", locked, false},
  };
  for (const Case& c : cases) {
    settings_.SetText(kKey, "[" + Legacy("bf01", "0123456789abcdef") + "]");
    auto store = Store(c.credentials);
    const auto records = store.Load();
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].LocalKey, "0123456789abcdef") << c.name;
    EXPECT_EQ(Saved().find("localKey") == std::string::npos, c.leaves) << c.name;
    store.Save(records);  // a later save keeps whatever must stay
    EXPECT_EQ(Saved().find("localKey") == std::string::npos, c.leaves) << c.name;
  }
  // Once the store answers again, the next save moves the key over.
  locked->SetAvailable(true);
  settings_.SetText(kKey, "[" + Legacy("bf01", "0123456789abcdef") + "]");
  auto store = Store(locked);
  store.Save(store.Load());
  EXPECT_EQ(Saved().find("localKey"), std::string::npos);
  EXPECT_EQ(locked->Read(kKey, "bf01").secret, "0123456789abcdef");
}

TEST_F(SettingsTuyaLightStoreTest, AKeyThatCannotBeReadIsNeitherAbsentNorOverwritten) {
  auto credentials = std::make_shared<InMemoryCredentialStore>();
  auto store = Store(credentials);
  TuyaLightRecord a;
  a.DevId = "bf01";
  a.LocalKey = "0123456789abcdef";
  TuyaLightRecord b;
  b.DevId = "bf02";
  b.LocalKey = "fedcba9876543210";
  store.Save({a, b});
  credentials->SetAvailable(false);
  auto loaded = store.Load();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_TRUE(loaded[0].LocalKeyUnreadable);
  EXPECT_TRUE(loaded[0].LocalKey.empty());
  EXPECT_FALSE(loaded[0].Endpoint());
  loaded[0].Name = "renamed";
  store.Save({loaded[0]});  // b is forgotten; a must keep its key
  credentials->SetAvailable(true);
  EXPECT_EQ(credentials->Read(kKey, "bf01").secret, "0123456789abcdef");
  EXPECT_EQ(store.ReadKey("bf01").secret, "0123456789abcdef");
  EXPECT_EQ(store.Load()[0].Name, "renamed");
}

TEST_F(SettingsTuyaLightStoreTest, ANewKeyIsKeptInTheSettingsOnlyWhenNoStoreTakesIt) {
  TuyaLightRecord r;
  r.DevId = "bf01";
  r.LocalKey = "0123456789abcdef";
  auto session =
      std::make_shared<InMemoryCredentialStore>(InMemoryCredentialStore::Kind::kSessionOnly);
  Store(session).Save({r});
  EXPECT_EQ(Saved().find("localKey"), std::string::npos);
  auto locked = std::make_shared<InMemoryCredentialStore>();
  locked->SetAvailable(false);
  Store(locked).Save({r});
  EXPECT_NE(Saved().find(R"("localKey":"0123456789abcdef")"), std::string::npos);
}

TEST_F(SettingsTuyaLightStoreTest, AnUnreadableListIsKeptBeforeASaveReplacesIt) {
  settings_.SetText(kKey, R"([{"devId":"bf01","family":"two"}])");
  auto store = Store(std::make_shared<InMemoryCredentialStore>());
  EXPECT_TRUE(store.Load().empty());
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("lights.tuya.unreadable"), std::string::npos);
  EXPECT_FALSE(settings_.GetText("lights.tuya.unreadable"));
  TuyaLightRecord r;
  r.DevId = "bf02";
  store.Save({r});
  EXPECT_EQ(settings_.GetText("lights.tuya.unreadable"), R"([{"devId":"bf01","family":"two"}])");
  EXPECT_NE(Saved().find("bf02"), std::string::npos);
  store.Save({});
  EXPECT_EQ(settings_.GetText("lights.tuya.unreadable"), R"([{"devId":"bf01","family":"two"}])");
}

}  // namespace
}  // namespace lumora::tuya
