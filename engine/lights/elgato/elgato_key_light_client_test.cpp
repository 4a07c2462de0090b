/*
 * Drives the client through a real curl HTTP client against a fake light on loopback, so URLs,
 * headers, JSON and error mapping are exercised together. The fixture's Run turns each coroutine
 * into a blocking call. The tests script the fake's state, status, body or connections, then
 * compare the client's result, or the requests the fake recorded, with literal values.
 */
#include "engine/lights/elgato/elgato_key_light_client.h"

#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/net/http/curl_http_client.h"
#include "engine/base/json/json_error.h"
#include "testing/elgato/fake_elgato_light.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;

class ElgatoKeyLightClientTest : public ::testing::Test {
 protected:
  template <class T>
  T Run(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }

  // Declared in order of use: client_ is built from http_ and fake_, and runtime_, whose executor
  // runs the tasks, is destroyed last.
  core::Runtime runtime_{2};
  testing::FakeElgatoLight fake_{"127.0.0.21"};
  std::shared_ptr<http::CurlHttpClient> http_ =
      std::make_shared<http::CurlHttpClient>(http::CurlHttpClient::Options{.timeout = 1s});
  ElgatoKeyLightClient client_{http_, fake_.BaseUri()};
};

TEST_F(ElgatoKeyLightClientTest, SetSendsExactlyTheBody) {
  struct Case {
    std::optional<bool> on;
    std::optional<int> brightness;
    std::optional<int> kelvin;
    const char* body;
  };
  // Mired is 1,000,000 / K: 5000 gives 200, and 3200 gives 312.5, expected as 312. The last case
  // pins that a call with nothing set still sends one empty entry.
  const Case cases[] = {
      {true, 40, 5000,
       R"({"numberOfLights":1,"lights":[{"on":1,"brightness":40,"temperature":200}]})"},
      {std::nullopt, 40, std::nullopt, R"({"numberOfLights":1,"lights":[{"brightness":40}]})"},
      {false, std::nullopt, 3200, R"({"numberOfLights":1,"lights":[{"on":0,"temperature":312}]})"},
      {std::nullopt, std::nullopt, std::nullopt, R"({"numberOfLights":1,"lights":[{}]})"},
  };
  for (const Case& c : cases) {
    // Without this the count of one below would fail from the second case on.
    fake_.ClearRequests();
    Run(client_.SetAsync(c.on, c.brightness, c.kelvin, {}));
    const auto puts = fake_.Puts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].target, "/elgato/lights");
    EXPECT_EQ(puts[0].body, c.body);
    EXPECT_EQ(puts[0].Header("Content-Type"), "application/json");
  }
  // The fake merges partial writes: 40 is left from the second case and 312 from the third.
  EXPECT_EQ(fake_.GetState().brightness, 40);
  EXPECT_EQ(fake_.GetState().temperature, 312);
}

TEST_F(ElgatoKeyLightClientTest, GetStateTakesTheFirstHeadOrNothing) {
  fake_.SetState({.on = 1, .brightness = 33, .temperature = 250});
  EXPECT_EQ(Run(client_.GetStateAsync({})),
            (LightState{.On = 1, .Brightness = 33, .Temperature = 250}));
  fake_.SetNumberOfLights(2);
  EXPECT_EQ(Run(client_.GetStateAsync({})).Brightness, 33);
  fake_.SetNumberOfLights(0);
  EXPECT_EQ(Run(client_.GetStateAsync({})), LightState{});
}

TEST_F(ElgatoKeyLightClientTest, AccessoryInfoRead) {
  const auto info = Run(client_.GetAccessoryInfoAsync({}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DisplayName, "Desk Left");
  EXPECT_EQ(info->SerialNumber, "CW00A1B2C3D4");
  EXPECT_FALSE(info->Power);
  // A JSON null is an answer without a record, not an error.
  fake_.SetBody("accessory-info", "null");
  EXPECT_FALSE(Run(client_.GetAccessoryInfoAsync({})));
}

TEST_F(ElgatoKeyLightClientTest, FailuresSurface) {
  fake_.SetStatus("lights", 500);
  EXPECT_THROW(Run(client_.SetAsync(true, std::nullopt, std::nullopt, {})), http::HttpStatusError);
  EXPECT_THROW(Run(client_.GetStateAsync({})), http::HttpStatusError);
  fake_.SetStatus("lights", std::nullopt);
  // Valid JSON with the wrong type for "on" must fail just as text that is not JSON does.
  fake_.SetBody("lights", R"({"numberOfLights":1,"lights":[{"on":"yes"}]})");
  EXPECT_THROW(Run(client_.GetStateAsync({})), json::JsonError);
  fake_.SetBody("lights", "<html>");
  EXPECT_THROW(Run(client_.GetStateAsync({})), json::JsonError);
  fake_.SetDropConnections("", true);
  EXPECT_THROW(Run(client_.GetAccessoryInfoAsync({})), http::HttpError);
}

}  // namespace
}  // namespace lumora::elgato
