/*
 * Checks how a light list is reduced to counts per brand and model, and when the reporter sends
 * those counts. The counting tests call static functions on fake lights. The reporter test runs
 * real report tasks on a small runtime against a client that records bodies, while a virtual clock
 * drives the timer. Its steps build on one another: the recorded bodies and the last accepted
 * inventory carry over from each step to the next.
 */
#include "engine/telemetry/light_inventory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/json_form.h"
#include "engine/base/runtime/runtime.h"
#include "engine/telemetry/app_event_records.h"
#include "engine/telemetry/light_inventory_reporter.h"
#include "testing/eventually.h"
#include "testing/fake_lights.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

using core::LightBrand;
using ::testing::ElementsAre;

// The counter is static, so two lights built with the same serial still get different ids.
std::shared_ptr<core::ILight> Light(LightBrand brand, std::optional<std::string> model,
                                    std::optional<std::string> serial = std::nullopt) {
  static int next = 0;
  auto light = std::make_shared<testing::FakeLight>("light-" + std::to_string(++next));
  light->SetBrand(brand);
  light->SetModel(std::move(model));
  light->SetSerial(std::move(serial));
  return light;
}

TEST(LightInventory, CountsProductLightsByBrandKeyAndSanitisedModel) {
  const core::LightList lights = {
      Light(LightBrand::Mock, "Mock"),
      Light(LightBrand::Group, std::nullopt),
      Light(LightBrand::Litra, "Litra Glow", "S1"),
      Light(LightBrand::Elgato, "Key Light", "A"),
      Light(LightBrand::Elgato, "Key Light", "A"),  // the same device through a second link
      Light(LightBrand::Elgato, "Key Light", "B"),
      Light(LightBrand::Elgato, "Key Light"),
      Light(LightBrand::Elgato, "Key Light"),
      Light(LightBrand::Elgato, " Key Light 10.0.0.4"),  // the address goes: model none
      Light(LightBrand::HomeAssistant, "Hue go", "X"),
      Light(LightBrand::HomeAssistant, "Other", "X"),  // never merged by serial
  };
  // Key Light comes to 4: serial A once for its two links, serial B once, and each of the two
  // lights without a serial on its own. The Home Assistant pair stays at 2 despite the shared
  // serial, and its model names give way to none. Mock and Group leave no row. ElementsAre also
  // fixes the order: by brand key, with a missing model before a named one.
  EXPECT_THAT(LightInventory::Of(lights),
              ElementsAre(LightModelCount{"elgato", std::nullopt, 1},
                          LightModelCount{"elgato", "Key Light", 4},
                          LightModelCount{"homeassistant", std::nullopt, 2},
                          LightModelCount{"litra", "Litra Glow", 1}));
}

// Mock and Group have a key although they are not products, so having a key does not mean that a
// light is counted.
TEST(LightInventory, BrandKeys) {
  const struct {
    LightBrand brand;
    const char* key;
    bool product;
  } cases[] = {{LightBrand::Screen, "screen", true},
               {LightBrand::HomeAssistant, "homeassistant", true},
               {LightBrand::Wled, "wled", true},
               {LightBrand::Mock, "mock", false},
               {LightBrand::Group, "group", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(LightInventory::BrandKey(c.brand), c.key);
    EXPECT_EQ(LightInventory::IsProduct(c.brand), c.product) << c.key;
  }
}

// A client that answers every event with the status it is given and keeps the bodies.
class RecordingClient final : public IOrvexService {
 public:
  core::Task<MaybeResponse> SendAppEventBody(AppEventBody event, StillWanted) override {
    std::lock_guard lock(mu);
    // The body is kept before the answer is chosen, so refused and unanswered sends show up in
    // Bodies too.
    bodies_.push_back(event.envelope_json({}));
    return Answer(status ? MaybeResponse(OrvexRequestResponse{*status, "{}"}) : std::nullopt);
  }
  // Returns a copy made under the lock, because a report on a runtime thread may add a body while
  // the test reads.
  std::vector<std::string> Bodies() const {
    std::lock_guard lock(mu);
    return bodies_;
  }
  std::optional<int> status = 200;  // set only while no report runs

 private:
  // A separate coroutine lets SendAppEventBody stay a plain function, so its lock is never held
  // across a suspension.
  static core::Task<MaybeResponse> Answer(MaybeResponse response) { co_return response; }
  mutable std::mutex mu;
  std::vector<std::string> bodies_;
};

TEST(LightInventoryReporter, SendsOnlyWhatChangedSinceTheLastAcceptedReport) {
  auto client = std::make_shared<RecordingClient>();
  auto lights = std::make_shared<core::LightList>();
  std::shared_ptr<RecordingClient> configured;  // none until "configured"
  core::Runtime runtime{1, 1};
  testing::VirtualClock clock;
  // Both sources capture by reference, so each report sees the client and the lights as they are
  // at that moment.
  LightInventoryReporter reporter([&] { return std::shared_ptr<const core::LightList>(lights); },
                                  [&] { return std::shared_ptr<IOrvexService>(configured); }, clock,
                                  runtime.GetExecutor());
  // Blocks until the report has finished, which lets the test change the status and the lights
  // between calls.
  const auto report = [&] { return core::BlockOn(runtime.GetExecutor(), reporter.ReportAsync()); };

  EXPECT_FALSE(report()) << "no client";
  configured = client;
  // An empty inventory is sent once, as an empty list.
  EXPECT_TRUE(report());
  EXPECT_FALSE(report());
  ASSERT_EQ(client->Bodies().size(), 1u);
  EXPECT_THAT(client->Bodies()[0], ::testing::HasSubstr("\"type\":\"lights.inventory\""));
  EXPECT_THAT(client->Bodies()[0], ::testing::HasSubstr("\"data\":{\"lights\":[]}"));

  lights->push_back(Light(LightBrand::Elgato, "Key Light"));
  client->status = 500;
  EXPECT_FALSE(report()) << "refused";
  client->status = std::nullopt;
  EXPECT_FALSE(report()) << "no answer (consent off)";
  client->status = 200;
  EXPECT_TRUE(report()) << "offered again after a refusal";
  EXPECT_FALSE(report());
  // One body for the empty list and three for the new light: the 500, the missing answer and the
  // accepted send. The unchanged reports added none.
  EXPECT_EQ(client->Bodies().size(), 4u);
  EXPECT_THAT(
      client->Bodies().back(),
      ::testing::HasSubstr(
          "\"data\":{\"lights\":[{\"brand\":\"elgato\",\"model\":\"Key Light\",\"count\":1}]}"));

  // Started: first after 2 minutes, then hourly.
  lights->push_back(Light(LightBrand::Litra, "Litra Beam"));
  // The light just added makes the inventory differ from the accepted one; without it the tick
  // would send nothing. The second Start must not arm a second timer.
  reporter.Start();
  reporter.Start();
  EXPECT_EQ(clock.PendingTimers(), 1u);
  clock.Advance(LightInventoryReporter::kFirstReport - std::chrono::seconds(1));
  EXPECT_EQ(client->Bodies().size(), 4u);
  clock.Advance(std::chrono::seconds(1));
  // The tick does not wait for the run it starts, so the fifth body may arrive after Advance has
  // returned and is polled for.
  ASSERT_TRUE(testing::Eventually([&] { return client->Bodies().size() == 5u; }));
  core::BlockOn(runtime.GetExecutor(), reporter.DisposeAsync());
}

}  // namespace
}  // namespace lumora::telemetry
