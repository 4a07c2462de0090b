#include "engine/scenes/links/obs_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "testing/scoped_app_log.h"

namespace lumora::scenes::links {
namespace {

namespace fs = std::filesystem;

struct JsonCase {
  const char* text;
  ObsConfig expected;
};

TEST(ObsConfig, ReadsConfigJson) {
  const JsonCase cases[] = {
      {R"({"server_port":0})", {4455, std::nullopt, std::nullopt}},
      {R"({"server_port":70000})", {4455, std::nullopt, std::nullopt}},
      {R"({"server_port":4455.5})", {4455, std::nullopt, std::nullopt}},
      {R"({"server_port":4456,"server_enabled":true})", {4456, std::nullopt, true}},
      {R"({"auth_required":false,"server_password":"pw"})", {4455, std::nullopt, std::nullopt}},
      {R"({"auth_required":true,"server_password":"pw","server_enabled":false})",
       {4455, std::string("pw"), false}},
      {R"({"server_password":"pw"})", {4455, std::string("pw"), std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseObsJson(c.text), c.expected) << c.text;
  EXPECT_THROW(ParseObsJson(R"({"server_port":"4455"})"), std::exception);
}

TEST(ObsConfig, ReadsGlobalIni) {
  EXPECT_EQ(ParseObsIni("[General]\nA=1\n[OBSWebSocket]\n"), std::nullopt);
  EXPECT_EQ(ParseObsIni("[General]\nServerPort=4456\n"), std::nullopt);
  EXPECT_EQ(ParseObsIni("  [OBSWebSocket]  \r\nServerPort = +4460 \r\nServerEnabled=TRUE\r\n"
                        "ServerPassword=a\\nb\r\nAuthRequired=true\r\n=x\r\n"),
            (ObsConfig{4460, std::string("a\nb"), true}));
  EXPECT_EQ(ParseObsIni("[OBSWebSocket]\nAuthRequired=False\nServerPassword=x\nServerPort=0\n"),
            (ObsConfig{4455, std::nullopt, std::nullopt}));
  EXPECT_EQ(UnescapeIni("a\\nb"), "a\nb");
  EXPECT_EQ(UnescapeIni("a\\rb\\\\c\\"), "a\rb\\c\\");
}

class ObsConfigFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("obs-config-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "plugin_config/obs-websocket");
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Write(const fs::path& relative, const std::string& text) {
    std::ofstream(folder_ / relative, std::ios::binary) << text;
  }
  fs::path folder_;
};

TEST_F(ObsConfigFolder, NoSettingsGiveTheDefault) {
  EXPECT_EQ(ReadObsConfigs({folder_}),
            (std::vector<ObsConfig>{{4455, std::nullopt, std::nullopt}}));
}

TEST_F(ObsConfigFolder, EqualConfigurationsOnceJsonFirst) {
  Write("plugin_config/obs-websocket/config.json", R"({"server_port":4456,"server_enabled":true})");
  Write("global.ini", "[OBSWebSocket]\nServerPort=4456\nServerEnabled=true\n");
  EXPECT_EQ(ReadObsConfigs({folder_, folder_}),
            (std::vector<ObsConfig>{{4456, std::nullopt, true}}));
  Write("global.ini", "[OBSWebSocket]\nServerPort=4457\n");
  EXPECT_EQ(
      ReadObsConfigs({folder_}),
      (std::vector<ObsConfig>{{4456, std::nullopt, true}, {4457, std::nullopt, std::nullopt}}));
}

TEST_F(ObsConfigFolder, AnUnreadableFileWarnsWithoutThePassword) {
  testing::ScopedAppLog log;
  Write("plugin_config/obs-websocket/config.json",
        R"({"server_port":"x","server_password":"hunter2"})");
  EXPECT_EQ(ReadObsConfigs({folder_}), (std::vector<ObsConfig>{ObsConfig{}}));
  bool warned = false;
  for (const auto& m : log.Messages()) {
    warned = warned || m.rfind("[scene-links] can't read OBS's WebSocket settings: ", 0) == 0;
    EXPECT_EQ(m.find("hunter2"), std::string::npos);
  }
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace lumora::scenes::links
