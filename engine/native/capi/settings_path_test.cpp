/*
 * Checks which source the settings path is taken from, where the log folder lies relative to it,
 * and that a discovery line ends up in the application log. The path cases answer from a map in
 * place of the process environment, so the machine's own variables don't affect them.
 */
#include "engine/native/capi/settings_path.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "engine/native/capi/native_logging.h"
#include "engine/net/discovery/discovery_log.h"
#include "testing/scoped_app_log.h"

namespace lumora::capi {
namespace {

// The first case points all three variables at different places, so only precedence can decide. In
// the last, XDG_CONFIG_HOME is the relative "conf", and the path is built from HOME instead.
TEST(SettingsPathTest, ExplicitPathThenConfigFolderThenHome) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  const Case cases[] = {
      {"explicit path wins",
       {{"LUMORA_SETTINGS_PATH", "/srv/l.json"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
       "/srv/l.json"},
      {"an empty explicit path is not set",
       {{"LUMORA_SETTINGS_PATH", ""}, {"HOME", "/home/ann"}},
       "/home/ann/.config/Kivo/Lumora/settings.json"},
      {"the configuration folder",
       {{"XDG_CONFIG_HOME", "/var/conf"}, {"HOME", "/home/ann"}},
       "/var/conf/Kivo/Lumora/settings.json"},
      {"a relative configuration folder is ignored",
       {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/ann"}},
       "/home/ann/.config/Kivo/Lumora/settings.json"},
  };
  for (const Case& c : cases) {
    auto environment = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.environment.find(std::string(name));
      // A name missing from the map gives nullopt, while one stored with an empty value gives an
      // empty string, so both forms of "not set" are exercised.
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(SettingsPath(environment), c.expected) << c.what;
  }
}

// The file name is replaced by Logs. A bare file name has no parent folder, and the result is then
// ./Logs, relative to the current directory.
TEST(SettingsPathTest, LogsLieBesideTheSettingsFile) {
  EXPECT_EQ(NativeLogging::LogDirectory("/a/b/settings.json"), "/a/b/Logs");
  EXPECT_EQ(NativeLogging::LogDirectory("settings.json"), "./Logs");
}

}  // namespace
}  // namespace lumora::capi

namespace lumora::capi {
namespace {

TEST(NativeLoggingTest, DiscoveryLinesReachTheApplicationLog) {
  testing::ScopedAppLog log;
  NativeLogging::Start(log.Folder() / "settings.json");
  net::DiscoveryLog(net::DiscoveryLogLevel::kWarning, "mDNS", "no usable interface");
  const auto entries = log.Entries();
  // Has to be fatal: back() on an empty list below would be undefined.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().level, core::LogLevel::kWarning);
  EXPECT_EQ(entries.back().message, "[mDNS] no usable interface");
}

}  // namespace
}  // namespace lumora::capi
