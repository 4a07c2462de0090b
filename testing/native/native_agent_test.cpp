// The agent socket end to end: the library loaded with dlopen starts it, the real lumora-mcp
// talks to it over its pipes, and a socket subscriber follows the lights.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "testing/mcp/child_process.h"
#include "testing/native/native_scenario.h"
#include "testing/ws/raw_ws_client.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

// Field numbers for the lm_light_get_string and lm_light_get_double calls below. They cross a C
// interface as bare integers, so they must agree with the library's own.
constexpr int32_t kId = 0;
constexpr int32_t kBrightness = 22;

// A port that was free a moment ago.
std::uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in `address` is still 0, which lets the system pick one; getsockname then reads back
  // which. The socket is closed before returning so that the library can listen there.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// One JSON-RPC request to the bridge and its answer line, parsed.
boost::json::value Call(ChildProcess& bridge, int id, const std::string& method,
                        const std::string& params) {
  // `params` goes in as raw JSON, and the LF ends the request. The next line counts as the answer
  // whatever its id, so calls must run one at a time.
  bridge.Write(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
               R"(","params":)" + params + "}\n");
  const auto line = bridge.ReadLine(10s);
  // Becomes a JSON null, which the is_object checks of the callers turn into a readable failure.
  if (!line) return nullptr;
  return boost::json::parse(*line);
}

// The text of a tools/call result.
std::string ToolText(const boost::json::value& answer) {
  // The bracketed texts match no expected answer, so a timeout or a JSON-RPC error shows up by
  // name in the failed comparison.
  if (!answer.is_object()) return "<no answer>";
  const auto* result = answer.as_object().if_contains("result");
  if (result == nullptr) return "<error>";
  return std::string(result->at("content").at(0).at("text").as_string());
}

// 52.25 has an exact binary form, so the value read back at the end can be compared without
// rounding.
std::string LightsSet(ChildProcess& bridge, int id) {
  return ToolText(
      Call(bridge, id, "tools/call",
           R"({"name":"lights_set","arguments":{"id":"mock-rgbww","brightness":52.25}})"));
}

TEST(NativeAgentTest, TheBridgeDrivesTheEngineOnceOnboardingIsFinished) {
  const std::uint16_t port = FreePort();
  // A range of one port, such as 40001-40001, given to both the library and the bridge so that
  // they can only meet there.
  const std::string ports = std::to_string(port) + "-" + std::to_string(port);
  RunScenario({{"LUMORA_MOCK_LIGHTS", "1"},
               {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"},
               {"LUMORA_MCP_TEST_PORTS", ports}},
              [&](ScenarioContext& c) {
                auto& lib = c.lib;
                lib.lm_seed_mock_lights();
                lib.lm_start_mcp();
                lib.lm_start_mcp();  // once only

                // The app path leads nowhere, so the bridge cannot start an app from it and has to
                // find the library loaded here.
                ChildProcess bridge(LUMORA_MCP_PATH, {"LUMORA_MCP_TEST_PORTS=" + ports,
                                                      "LUMORA_MCP_APP_PATH=/nonexistent/lumora"});
                const auto hello = Call(bridge, 1, "initialize",
                                        R"({"protocolVersion":"2025-06-18","capabilities":{},)"
                                        R"("clientInfo":{"name":"test","version":"1"}})");
                ASSERT_TRUE(hello.is_object());

                // Until the bridge has reached the engine it answers on its own.
                const std::string early = "Finish setting up Lumora before controlling lights.";
                std::string answer;
                // Up to 200 tries with 20 ms between them, about 4 s of pauses besides the calls
                // themselves. Their ids run from 100 to 299, clear of the 1, 2 and 3 used
                // elsewhere.
                for (int i = 0; i < 200 && answer != early; ++i) {
                  answer = LightsSet(bridge, 100 + i);
                  if (answer != early) std::this_thread::sleep_for(20ms);
                }
                ASSERT_EQ(answer, early);

                const auto tools = Call(bridge, 2, "tools/list", "{}");
                ASSERT_TRUE(tools.is_object());
                EXPECT_EQ(tools.at("result").at("tools").as_array().size(), 9U);

                RawWsClient subscriber(port);
                ASSERT_TRUE(subscriber.Open());
                ASSERT_TRUE(subscriber.SendText(R"({"event":"subscribeLights","payload":{}})"));
                // The list is empty although the mock lights are seeded, because onboarding is not
                // finished yet.
                EXPECT_EQ(subscriber.ReadMessage(),
                          R"({"event":"lightsChanged","payload":{"lights":[]}})");

                lib.lm_setting_set_bool("Onboarding_Finished", 1);
                // Changes of the mock lights may have sent the empty list again meanwhile.
                std::optional<std::string> full;
                // Stops at the first message with the light or when none comes. After 20 messages
                // without it, the check below fails and prints the last one.
                for (int i = 0; i < 20; ++i) {
                  full = subscriber.ReadMessage();
                  if (!full || full->find(R"("id":"mock-rgbww")") != std::string::npos) break;
                }
                ASSERT_TRUE(full);
                EXPECT_NE(full->find(R"("id":"mock-rgbww")"), std::string::npos) << *full;

                const std::string done = LightsSet(bridge, 3);
                // Without a closing digit this matches both 52.25 and a value shortened to 52.2;
                // the exact value is checked through the library below.
                EXPECT_NE(done.find(R"("brightness":52.2)"), std::string::npos) << done;
                // Stays -1 when no light has the id, and the assertion then leaves the lambda
                // before the handle is used.
                int32_t handle = -1;
                for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
                  if (Take(lib, lib.lm_light_get_string(h, kId)) == "mock-rgbww") handle = h;
                }
                ASSERT_GE(handle, 0);
                EXPECT_DOUBLE_EQ(lib.lm_light_get_double(handle, kBrightness), 52.25);

                // The end of its input is what tells the bridge to finish, so this comes before
                // the wait for exit code 0.
                bridge.CloseInput();
                EXPECT_EQ(bridge.Wait(10s), 0);
              });
}

}  // namespace
}  // namespace lumora::testing
