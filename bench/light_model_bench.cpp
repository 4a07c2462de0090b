// The light model's hot paths: resolving an intent against each capability shape (every slider
// drag and every looks step goes through it), reading the light list's snapshot while a provider
// thread adds and removes lights, and one step of a group drag through the model alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_group_view_model.h"
#include "engine/core/model/light_intent_resolver.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/core/model/settings_light_group_store.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"

namespace {

using lumora::core::LightCapabilities;
using lumora::core::LightIntent;
using lumora::core::LightIntentResolver;
using lumora::core::LightManager;
using lumora::core::RgbwLevels;
using lumora::core::ToneControl;
using lumora::core::ToneOption;
using lumora::testing::FakeLight;
namespace core = lumora::core;

// Measures the light model in memory, with fake and mock lights in place of devices. The first
// bench takes pairs of capabilities and intent from a table and resolves one pair over and over.
// The second walks snapshots of a light list, optionally while another thread changes that list.
// The third sends brightness changes through a group and drains an event loop on the same thread,
// so the work that follows from a change is counted in its step.
struct Shape {
  const char* name;
  LightCapabilities caps;
  LightIntent intent;
};

// The order of the result matters: BM_ResolveIntent picks an entry by index, and its range of 0 to
// 6 covers these seven. A new entry at the end needs a higher upper bound there, or it is never
// run.
std::vector<Shape> Shapes() {
  const LightCapabilities white{.HasDiscretePower = true,
                                .HasWhite = true,
                                .MinTemperatureK = 2900.0,
                                .MaxTemperatureK = 7000.0,
                                .TemperatureStepK = 50.0};
  LightCapabilities tintable = white;
  tintable.HasTint = true;
  const LightCapabilities colour{
      .HasDiscretePower = true, .HasColour = true, .ColourAccurate = true, .HasSaturation = true};
  const LightCapabilities rgbw{.HasDiscretePower = true, .HasRgbw = true};
  LightCapabilities colour_rgbw = colour;
  colour_rgbw.HasRgbw = true;
  LightCapabilities own_tones = white;
  own_tones.HasColour = true;
  // Three of the four tones share ToneControl::Hue, so a colour in the intent does not by itself
  // point to one tone.
  own_tones.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(
      std::vector<ToneOption>{{"white", "White", ToneControl::Temperature, true},
                              {"colour", "Colour", ToneControl::Hue, true},
                              {"vivid", "Vivid", ToneControl::Hue, false},
                              {"scene", "Scene", ToneControl::Hue, false}});
  const lumora::util::Color red{255, 255, 0, 0};
  // Awkward intents are in the table too. Counted in steps of 50 from 2900, 3333 K falls between
  // 3300 and 3350, and the last entry asks for a temperature and a colour at once.
  return {
      {"White", white, {.Brightness = 120.0, .TemperatureK = 3333.0}},
      {"Tintable", tintable, {.Brightness = 50.0, .TemperatureK = 5600.0, .Tint = -150.0}},
      {"Colour", colour, {.Power = true, .Brightness = 80.0, .Colour = red}},
      {"Rgbw", rgbw, {.Rgbw = RgbwLevels{10, 20, 30, 140}}},
      {"ColourRgbw", colour_rgbw, {.Mode = "rgbw", .Colour = red, .Rgbw = RgbwLevels{}}},
      {"OwnTones", own_tones, {.Brightness = 40.0, .Colour = red}},
      {"Ambiguous", own_tones, {.TemperatureK = 4000.0, .Colour = red}},
  };
}

void BM_ResolveIntent(benchmark::State& state) {
  // Copied, because the vector is a temporary that is gone after this statement and a reference
  // into it would dangle.
  const Shape shape = Shapes()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(shape.name);
  // Only the shapes with their own tone list contain this id; the others are resolved with a
  // current tone they do not list.
  const std::optional<std::string> current = "vivid";
  for (auto _ : state) {
    benchmark::DoNotOptimize(LightIntentResolver::Resolve(shape.intent, shape.caps, current));
  }
}
BENCHMARK(BM_ResolveIntent)->DenseRange(0, 6);

// Reads the snapshot and walks it, as the facade does when it builds handles; arg 1 keeps a
// provider thread adding and removing lights all the while.
void BM_SnapshotRead(benchmark::State& state) {
  LightManager manager([](std::string_view) {});
  std::vector<std::shared_ptr<FakeLight>> pool;
  for (int i = 0; i < 32; ++i)
    pool.push_back(std::make_shared<FakeLight>("light-" + std::to_string(i)));
  // Half of the pool starts in the list, which leaves the churn thread lights to add.
  for (int i = 0; i < 16; ++i) manager.Add(pool[static_cast<std::size_t>(i)]);

  std::atomic<bool> stop{false};
  std::atomic<long> changes{0};
  std::thread churn;
  if (state.range(0) == 1) {
    churn = std::thread([&] {
      // At 16 it adds light 16 and asks to remove light 24, which is not in the list yet. From 24
      // on, a step adds a light that is out and removes one that is in (24 in, 0 out), so the list
      // settles at 24 of the 32 lights.
      std::size_t i = 16;
      while (!stop.load(std::memory_order_relaxed)) {
        manager.Add(pool[i % pool.size()]);
        manager.Remove(pool[(i + 8) % pool.size()]->Id());
        ++i;
        changes.fetch_add(2, std::memory_order_relaxed);
      }
    });
  }
  std::size_t total = 0;
  for (auto _ : state) {
    // The snapshot is held for the whole walk, so the loop goes over one fixed list while the
    // other thread changes the manager's.
    const auto snapshot = manager.Snapshot();
    for (const auto& light : *snapshot) total += light->Id().size();
    benchmark::DoNotOptimize(total);
  }
  // The thread uses manager, pool and the counters by reference, so it must end before they go out
  // of scope. Joining also makes the count read below final.
  stop = true;
  if (churn.joinable()) churn.join();
  state.SetLabel(state.range(0) == 1 ? "while lights are added and removed" : "quiet list");
  state.counters["list_changes"] = static_cast<double>(changes.load());
}
// Real time includes any wait of the reader for the churn thread, which its CPU time would leave
// out.
BENCHMARK(BM_SnapshotRead)->Arg(0)->Arg(1)->UseRealTime();

// One brightness step of a drag on a group of 50 mock lights, on one thread: the user action
// through the group controller, with what the facade does on every change (read the changed
// controller's state) and the group's view model relaying its changes. CPU time per step.
void BM_GroupDragStep(benchmark::State& state) {
  constexpr int kMembers = 50;
  boost::asio::io_context io;
  auto settings = std::make_shared<lumora::testing::InMemorySettingsService>();
  LightManager lights([](std::string_view) {});
  // The service gets a plain pointer to lights, and the view below gets one to groups. Being
  // declared in this order, they are destroyed in reverse, so neither pointer outlives its target.
  core::LightGroupService groups(std::make_shared<core::SettingsLightGroupStore>(settings),
                                 &lights);
  auto group = groups.CreateGroup("Bench");
  for (int i = 0; i < kMembers; ++i) {
    const std::string id = "bench-light-" + std::to_string(i);
    lights.Add(core::MockPairingMode::Create(core::LightBrand::Elgato, id, "Bench " + id));
    groups.AddMember(group->Id(), id);
  }
  core::LightGroupViewModel view(group, &groups, io.get_executor());
  long reads = 0;
  std::vector<core::Subscription> subscriptions;
  auto follow = [&](const std::shared_ptr<core::ILightController>& c) {
    // The lambda holds its own reference to the controller, and the subscription is kept in the
    // vector so that it lasts through the loop.
    subscriptions.push_back(c->PropertyChanged().Subscribe([&reads, c](const std::string& p) {
      if (p != "State") return;
      benchmark::DoNotOptimize(c->State());
      ++reads;
    }));
  };
  follow(group);
  // With the group itself that makes 51 controllers whose state is read when they report a change.
  for (const auto& member : group->MemberControllers()) follow(member);
  long relayed = 0;
  subscriptions.push_back(view.PropertyChanged().Subscribe([&](const std::string&) { ++relayed; }));

  double value = 20;
  for (auto _ : state) {
    // Climbs from 21 to 80 and then returns to 20, so no step repeats the value before it.
    value = value >= 80 ? 20 : value + 1;
    boost::asio::co_spawn(
        io, core::LightUserActions::ApplyAsync(group, {.Brightness = value}, true, {}),
        boost::asio::detached);
    // run() returns when no work is left and leaves the context stopped. Without restart() the
    // next run() would return at once and the new step would not be executed.
    io.restart();
    io.run();
  }
  // Divides the total by the number of steps, so 5,100 reads over 100 steps show as 51.
  state.counters["state_reads_per_step"] =
      benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
  state.counters["view_changes_per_step"] =
      benchmark::Counter(static_cast<double>(relayed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GroupDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
