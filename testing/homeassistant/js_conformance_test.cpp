// The official JavaScript client (npm home-assistant-js-websocket) against the fake: if the fake
// speaks the protocol as Home Assistant does, that client signs in and follows its entities.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/homeassistant/fake_home_assistant.h"

namespace lumora::testing {
namespace {

TEST(HaJsConformanceTest, TheOfficialClientSignsInAndFollowsEntities) {
  const std::filesystem::path modules =
      LUMORA_HA_JS_DIR "/node_modules/home-assistant-js-websocket";
  // The shell's exit status is non-zero when node cannot be started, so a machine without it skips
  // the test instead of failing it.
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "Node is not installed";
  if (!std::filesystem::exists(modules)) {
    GTEST_SKIP() << "home-assistant-js-websocket is not installed; run: npm install --prefix "
                 << LUMORA_HA_JS_DIR << " home-assistant-js-websocket@9.7.0";
  }
  FakeHomeAssistant fake("127.0.0.95");
  fake.AddEntity(FakeHomeAssistant::Light("light.desk", "Desk", {"brightness"}));
  // Node looks for an imported package in node_modules beside the importing script and in the
  // directories above it, so the script has to sit in this directory. Overwriting replaces the
  // copy left by an earlier run.
  std::filesystem::copy_file(LUMORA_HA_JS_SCRIPT, LUMORA_HA_JS_DIR "/js_conformance.mjs",
                             std::filesystem::copy_options::overwrite_existing);
  // The timeout ends a client that hangs, which also ends the read loop below. Standard error
  // joins the pipe so that Node's own errors show up in the failure text.
  const std::string command = "cd " LUMORA_HA_JS_DIR
                              " && timeout 30 node --experimental-websocket "
                              "--no-warnings js_conformance.mjs " +
                              fake.Url() + " good-token 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
    // The change is pushed while the client is still running, after it has reported its first
    // state, so it can only arrive as an event and not as part of the snapshot.
    if (line.starts_with("READY")) fake.PushChange("light.desk", "on", {{"brightness", 200}});
  }
  const int status = pclose(out);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_EQ(status, 0) << all;
  EXPECT_NE(all.find("VERSION 2025.1.0"), std::string::npos) << all;
  EXPECT_NE(all.find("READY off Desk"), std::string::npos) << all;
  EXPECT_NE(all.find("DONE on"), std::string::npos) << all;
}

}  // namespace
}  // namespace lumora::testing
