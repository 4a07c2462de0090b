/*
 * Tests how light usage is sampled, recorded, batched and sent as lights.session events, with
 * time, lights, consent and the backend all under the test's control. Fixture wires a
 * LightSessionUsage to a virtual clock and to callbacks that read the fixture's own members, so a
 * test changes those and then samples, records or flushes. Batches end in RecordingClient, whose
 * stored bodies are compared as JSON text. Sending runs on the runtime's executor, so the tests
 * block on the result or poll with Eventually before they rely on a new body.
 */
#include "engine/telemetry/light_session_usage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/use_future.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/json_form.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/model/light_change_context.h"
#include "engine/telemetry/light_inventory.h"
#include "testing/eventually.h"
#include "testing/fake_lights.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

using core::LightAvailability;
using core::LightBrand;
using core::LightChangeSource;
using core::LightControl;
using core::SightingStage;
using std::chrono::seconds;
using ::testing::HasSubstr;

// The defaults describe a light that counts: on, ready and keyed as kKeyLight. A case written {}
// relies on that and other cases name just the fields that differ, so changing a default shifts
// many expectations.
struct LightSpec {
  LightBrand brand = LightBrand::Elgato;
  std::optional<std::string> model = "Key Light";
  bool on = true;
  LightAvailability availability = LightAvailability::Ready;
};

std::shared_ptr<testing::FakeLight> Light(const LightSpec& spec) {
  // Static, so the ids run on across the tests of one process (light-1, light-2, ...) and two
  // lights built from equal specs still differ.
  static std::atomic<int> next = 0;
  auto light = std::make_shared<testing::FakeLight>("light-" + std::to_string(++next));
  light->SetBrand(spec.brand);
  light->SetModel(spec.model);
  light->ReportIsOn(spec.on);
  light->ReportAvailability(spec.availability);
  return light;
}

// Answers every event with `status` (0: no answer), after `gate` opens when one is set.
class RecordingClient final : public IOrvexService {
 public:
  // A plain function, not a coroutine: the body is stored, and gate and status are read, during
  // the call itself. An answer prepared with status 500 therefore stays a 500 even if the test
  // sets status to 200 while the gate is still closed. The StillWanted argument is ignored.
  core::Task<MaybeResponse> SendAppEventBody(AppEventBody event, StillWanted) override {
    std::optional<core::Completion<void>> gate;
    MaybeResponse answer;
    {
      std::lock_guard lock(mu_);
      bodies_.push_back(event.envelope_json({}));
      gate = gate_;
      // Read once, so the test for 0 and the answer use the same value; 0 leaves the answer empty,
      // as when no response arrives.
      if (const int s = status.load()) answer = OrvexRequestResponse{s, "{}"};
    }
    return Answer(std::move(gate), std::move(answer));
  }
  std::vector<std::string> Bodies() const {
    std::lock_guard lock(mu_);
    return bodies_;
  }
  void Hold(std::optional<core::Completion<void>> gate) {
    std::lock_guard lock(mu_);
    gate_ = std::move(gate);
  }
  std::atomic<int> status{200};  // 0: no answer

 private:
  // Takes its arguments by value because the coroutine may wait on the gate long after the call
  // that made it returned. mu_ is free by then, so Bodies and Hold work while an answer is held
  // back.
  static core::Task<MaybeResponse> Answer(std::optional<core::Completion<void>> gate,
                                          MaybeResponse answer) {
    if (gate) co_await gate->Wait();
    co_return answer;
  }
  mutable std::mutex mu_;
  std::vector<std::string> bodies_;
  std::optional<core::Completion<void>> gate_;
};

// The data member of an event body.
std::string DataOf(const std::string& body) {
  // Relies on data being the last member of the envelope: 7 is the length of "data": with its
  // quotes and colon, and the eighth character taken off is the envelope's closing brace. For
  // {"data":{}} the match is at 1 and the size 11, so 2 characters from position 8 remain: {}.
  const auto at = body.find("\"data\":");
  return at == std::string::npos ? body : body.substr(at + 7, body.size() - at - 8);
}

struct Fixture {
  explicit Fixture(bool consent_on = true) : consent(consent_on) {
    usage = LightSessionUsage::Make(
        [this] {
          // Hands out a copy of the list made under the lock, so a later Add cannot disturb a
          // sample that is walking it. The lights are shared, not copied, so ReportIsOn still
          // shows through a list taken earlier.
          std::lock_guard lock(mu);
          return std::make_shared<const core::LightList>(lights);
        },
        [this] { return configured ? std::shared_ptr<IOrvexService>(client) : nullptr; },
        [this] { return consent.load(); }, clock, runtime.GetExecutor());
  }
  // Disposal has to finish while the members are alive, because the callbacks given to Make
  // capture this.
  ~Fixture() { core::BlockOn(runtime.GetExecutor(), usage->DisposeAsync()); }

  std::shared_ptr<testing::FakeLight> Add(const LightSpec& spec) {
    auto light = Light(spec);
    std::lock_guard lock(mu);
    lights.push_back(light);
    return light;
  }
  // Used by tests that do not call Start, so the samples are exactly the ones made here and each
  // covers the time just advanced.
  void Step(core::Duration d) {
    clock.Advance(d);
    usage->Sample();
  }
  // None means the key has no entry at all, which the tests keep apart from an entry with 0
  // seconds.
  std::optional<double> SecondsOn(const LightSessionUsage::Key& key) const {
    const auto table = usage->Snapshot();
    const auto it = table.find(key);
    return it == table.end() ? std::nullopt : std::optional<double>(it->second.SecondsOn);
  }
  bool Flush() { return core::BlockOn(runtime.GetExecutor(), usage->FlushAsync()); }

  core::Runtime runtime{1, 1};
  testing::VirtualClock clock;
  std::atomic<bool> consent;
  std::atomic<bool> configured = true;
  std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
  std::mutex mu;
  core::LightList lights;
  // Declared last and so destroyed first, before the clock and the runtime it was given.
  std::shared_ptr<LightSessionUsage> usage;
};

const LightSessionUsage::Key kKeyLight{"elgato", "Key Light"};

TEST(LightSessionUsage, SamplesCountSecondsOnUnderTheConsentRules) {
  struct Step {
    int advance;                       // seconds, then one sample
    std::optional<bool> consent = {};  // set before advancing
    bool reported = false;             // ConsentChanged after setting it
  };
  // In the gap row the samples add 15, 0 and 15, giving 30: the 45-second period is dropped whole,
  // not cut to 30. In the row withdrawn and back unreported, the first 15 are thrown away by the
  // second sample, the third only notices the consent and the fourth adds 15.
  const struct {
    const char* name;
    bool consent;
    std::vector<LightSpec> lights;
    std::vector<Step> steps;
    LightSessionUsage::Key key;
    std::optional<double> seconds_on;
  } cases[] = {
      {"consent on", true, {{}}, {{15}, {15}}, kKeyLight, 30},
      {"two lights of one model both add", true, {{}, {}}, {{15}}, kKeyLight, 30},
      {"consent off", false, {{}}, {{15}, {15}}, kKeyLight, std::nullopt},
      {"consent on unreported: the first sample after counts nothing",
       false,
       {{}},
       {{15, true}, {15}},
       kKeyLight,
       15},
      {"consent on reported", false, {{}}, {{15, true, true}}, kKeyLight, 15},
      {"a 45-second gap adds nothing", true, {{}}, {{15}, {45}, {15}}, kKeyLight, 30},
      {"30 seconds still count", true, {{}}, {{30}}, kKeyLight, 30},
      {"consent withdrawn throws away", true, {{}}, {{15}, {15, false}}, kKeyLight, std::nullopt},
      {"withdrawn, back unreported",
       true,
       {{}},
       {{15}, {15, false}, {15, true}, {15}},
       kKeyLight,
       15},
      {"off lights do not count", true, {{.on = false}}, {{15}}, kKeyLight, std::nullopt},
      {"unavailable lights do not count",
       true,
       {{.availability = LightAvailability::Unavailable}},
       {{15}},
       kKeyLight,
       std::nullopt},
      {"connecting lights count",
       true,
       {{.availability = LightAvailability::Connecting}},
       {{15}},
       kKeyLight,
       15},
      {"mock never counts",
       true,
       {{.brand = LightBrand::Mock}},
       {{15}},
       {"mock", "Key Light"},
       std::nullopt},
      {"group never counts",
       true,
       {{.brand = LightBrand::Group}},
       {{15}},
       {"group", "Key Light"},
       std::nullopt},
      {"home assistant counts with model none",
       true,
       {{.brand = LightBrand::HomeAssistant, .model = "Hue go"}},
       {{15}},
       {"homeassistant", std::nullopt},
       15},
      {"the model is sanitised",
       true,
       {{.model = "Key Light 10.0.0.4"}},
       {{15}},
       {"elgato", std::nullopt},
       15},
  };
  for (const auto& c : cases) {
    Fixture f(c.consent);
    f.configured = false;  // nothing is taken
    for (const LightSpec& spec : c.lights) f.Add(spec);
    for (const Step& step : c.steps) {
      // When the change is not reported, the usage learns of it at the next sample, too late to
      // count the period before it. When it is reported, counting begins at the report, so the 15
      // seconds advanced afterwards are kept.
      if (step.consent) f.consent = *step.consent;
      if (step.reported) f.usage->ConsentChanged();
      f.Step(seconds(step.advance));
    }
    EXPECT_EQ(f.SecondsOn(c.key), c.seconds_on) << c.name;
    // Checks the whole table, so a light counted under some other key also fails the case.
    if (!c.seconds_on) EXPECT_TRUE(f.usage->Snapshot().empty()) << c.name;
  }
}

TEST(LightSessionUsage, CountsChangesAndOnlyConnectRefreshAndWriteFailures) {
  const struct {
    SightingStage stage;
    LightBrand brand;
    bool consent;
    bool counted;
  } cases[] = {
      {SightingStage::Connect, LightBrand::Elgato, true, true},
      {SightingStage::Refresh, LightBrand::Elgato, true, true},
      {SightingStage::Write, LightBrand::Elgato, true, true},
      {SightingStage::Discovery, LightBrand::Elgato, true, false},
      {SightingStage::Pairing, LightBrand::Elgato, true, false},
      {SightingStage::Configure, LightBrand::Elgato, true, false},
      {SightingStage::Write, LightBrand::Mock, true, false},
      {SightingStage::Write, LightBrand::Elgato, false, false},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each row, so the table's size reflects this one AddFailure.
    Fixture f(c.consent);
    f.usage->AddFailure(c.brand, "Key Light", c.stage);
    const auto table = f.usage->Snapshot();
    EXPECT_EQ(table.size(), c.counted ? 1u : 0u) << LightSessionUsage::StageKey(c.stage);
    if (c.counted) {
      EXPECT_EQ(table.at({LightInventory::BrandKey(c.brand), "Key Light"}).Failures.at(c.stage),
                1u);
    }
  }

  Fixture f;
  const auto light = f.Add({});
  const auto mock = f.Add({.brand = LightBrand::Mock});
  f.usage->Record(*light, LightControl::Brightness);
  f.usage->Record(*light, LightControl::Brightness);
  f.usage->Record(*mock, LightControl::Brightness);
  {
    // Both objects act through their lifetime: while they are in scope the Power change below is
    // counted as Preset from StreamDeck. Without the inner block they would colour the later
    // records too.
    const auto from = core::LightChangeContext::From(LightChangeSource::StreamDeck);
    const auto through = core::LightChangeContext::Through(LightControl::Preset);
    f.usage->Record(*light, LightControl::Power);
  }
  // Home Assistant entries are keyed without a model, so "Hue go" must not appear in the table.
  f.usage->AddFailure(LightBrand::HomeAssistant, "Hue go", SightingStage::Write);
  // Neither reported nor sampled, so the counts collected so far stay in the table; Record just
  // adds nothing and Begin returns null. The assertions below depend on that.
  f.consent = false;
  f.usage->Record(*light, LightControl::Power);
  EXPECT_EQ(f.usage->Begin(*light, LightControl::Effect), nullptr);
  const auto table = f.usage->Snapshot();
  // One entry for the Elgato light and one for Home Assistant; the mock light's change left none.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at(kKeyLight).Changes,
            (std::map<std::pair<LightControl, LightChangeSource>, std::uint32_t>{
                {{LightControl::Brightness, LightChangeSource::Ui}, 2},
                {{LightControl::Preset, LightChangeSource::StreamDeck}, 1}}));
  EXPECT_EQ(table.at({"homeassistant", std::nullopt}).Failures.at(SightingStage::Write), 1u);
}

TEST(LightSessionUsage, BuildsTheEventInKeyOrderWithHalvesToEven) {
  // The fractions cover halves on both sides of an even number: 0.5 gives 0, 1.5 gives 2, 2.5
  // gives 2 and 3.5 gives 4. Rounding halves up would turn the first into 1 and the third into 3.
  // Changes and failures are filled in out of order so that the expected text proves the sorting.
  LightSessionUsage::Table table;
  auto& elgato = table[{"elgato", "Key Light"}];
  elgato.SecondsOn = 3.5;
  elgato.Changes[{LightControl::Power, LightChangeSource::StreamDeck}] = 1;
  elgato.Changes[{LightControl::Brightness, LightChangeSource::Ui}] = 2;
  elgato.Changes[{LightControl::Brightness, LightChangeSource::Mcp}] = 3;
  elgato.Failures[SightingStage::Write] = 1;
  elgato.Failures[SightingStage::Connect] = 2;
  // An empty optional sorts before any value, so this entry comes ahead of "Key Light" although it
  // is added later.
  table[{"elgato", std::nullopt}].SecondsOn = 0.5;
  table[{"litra", "Beam"}].SecondsOn = 1.5;
  EXPECT_EQ(json::ToJson(LightSessionUsage::Build(table, 2.5)),
            R"({"seconds":2,"lights":[)"
            R"({"brand":"elgato","model":null,"seconds_on":0,"changes":[],"failures":[]},)"
            R"({"brand":"elgato","model":"Key Light","seconds_on":4,"changes":[)"
            R"({"control":"brightness","source":"mcp","count":3},)"
            R"({"control":"brightness","source":"ui","count":2},)"
            R"({"control":"power","source":"stream_deck","count":1}],)"
            R"("failures":[{"stage":"connect","count":2},{"stage":"write","count":1}]},)"
            R"({"brand":"litra","model":"Beam","seconds_on":2,"changes":[],"failures":[]}]})");
}

TEST(LightSessionUsage, SendsWhenTheLastLightGoesDarkAtOnceFirstThenAfterFiveMinutes) {
  Fixture f;
  const auto light = f.Add({});
  f.usage->Start();
  f.usage->Record(*light, LightControl::Brightness);
  f.clock.Advance(seconds(15));  // the timer's first sample: 15 s on
  light->ReportIsOn(false);
  f.clock.Advance(seconds(15));  // dark: the first batch goes at once
  // The batch was taken at 30 s of virtual time, but the send completes on another thread, hence
  // the polling in real time.
  ASSERT_TRUE(testing::Eventually([&] { return f.client->Bodies().size() == 1u; }));
  EXPECT_THAT(f.client->Bodies()[0], HasSubstr("\"type\":\"lights.session\""));
  EXPECT_EQ(DataOf(f.client->Bodies()[0]),
            R"({"seconds":30,"lights":[{"brand":"elgato","model":"Key Light","seconds_on":15,)"
            R"("changes":[{"control":"brightness","source":"ui","count":1}],"failures":[]}]})");

  // Dark again one minute later: wanted, but not due until 5 minutes after the take.
  light->ReportIsOn(true);
  // The light is on from 30 s to 75 s. The 45 seconds count only because the timer samples along
  // the way; a single sample after such a gap would add nothing. The dark sample follows at 90 s,
  // and the next send is due at 330 s, 300 after the take.
  f.clock.Advance(seconds(45));
  light->ReportIsOn(false);
  f.clock.Advance(seconds(15));
  f.clock.Advance(seconds(195));  // 4 min 15 s after the take
  EXPECT_EQ(f.client->Bodies().size(), 1u);
  f.clock.Advance(seconds(45));  // 5 min
  ASSERT_TRUE(testing::Eventually([&] { return f.client->Bodies().size() == 2u; }));
  EXPECT_THAT(DataOf(f.client->Bodies()[1]), HasSubstr(R"("seconds_on":45)"));
}

TEST(LightSessionUsage, AFailedSendTravelsWithTheNextUnlessConsentWasWithdrawn) {
  for (const bool withdrawn : {false, true}) {
    Fixture f;
    const auto light = f.Add({});
    f.usage->Record(*light, LightControl::Power);
    core::Completion<void> gate;
    f.client->Hold(gate);
    f.client->status = 500;
    auto flushed =
        core::Spawn(f.runtime.GetExecutor(), f.usage->FlushIfDueAsync(), boost::asio::use_future);
    // Waits until the batch has been taken and handed to the client, so that what follows happens
    // while it is in flight.
    ASSERT_TRUE(testing::Eventually([&] { return f.client->Bodies().size() == 1u; }));
    // The consent flag itself stays on; the report alone is enough to discard what was collected,
    // including the batch in flight.
    if (withdrawn) f.usage->ConsentChanged();  // starts over while the batch is in flight
    // Recorded while the first batch is out. If that batch fails and is merged back, the count
    // becomes 1 + 1 = 2; after a withdrawal only this 1 remains.
    f.usage->Record(*light, LightControl::Power);
    gate.SetResult();
    // Also waits for the failed flush to end, so its counts are back in place before the second
    // flush takes them.
    EXPECT_FALSE(flushed.get());
    f.client->Hold(std::nullopt);
    f.client->status = 200;
    EXPECT_TRUE(f.Flush());
    ASSERT_EQ(f.client->Bodies().size(), 2u);
    EXPECT_THAT(DataOf(f.client->Bodies()[1]),
                HasSubstr(withdrawn ? R"("control":"power","source":"ui","count":1)"
                                    : R"("control":"power","source":"ui","count":2)"))
        << withdrawn;
  }
}

TEST(LightSessionUsage, NoClientTakesNothingAndAnEmptyPeriodSendsNothing) {
  Fixture f;
  const auto light = f.Add({.on = false});
  f.Step(seconds(15));  // session seconds, no entries
  EXPECT_FALSE(f.Flush());
  EXPECT_TRUE(f.client->Bodies().empty());
  // With no client the flush must leave the table alone, unlike a flush that has a client and
  // takes the period.
  f.configured = false;
  f.usage->Record(*light, LightControl::Power);
  EXPECT_FALSE(f.Flush());
  EXPECT_EQ(f.usage->Snapshot().size(), 1u) << "kept for when the backend is configured";
  f.configured = true;
  EXPECT_TRUE(f.Flush());
  ASSERT_EQ(f.client->Bodies().size(), 1u);
  // No time has passed since the empty flush, so 0 shows that it began a new period although it
  // sent nothing; otherwise the 15 seconds would appear here.
  EXPECT_THAT(DataOf(f.client->Bodies()[0]), HasSubstr(R"("seconds":0,)"));
}

TEST(LightSessionUsage, AnEffectOpenAtShutdownCountsOnlyIfItHadStarted) {
  const struct {
    bool started;
    std::optional<bool> ended_counted;  // none: still open at the flush
    int effects;
  } cases[] = {
      {true, std::nullopt, 1}, {false, std::nullopt, 0}, {true, true, 1},
      {false, true, 1},        {true, false, 0},
  };
  // Start matters only for a use still open at the flush. Once End is called its flag decides
  // alone: true counts even without Start, and false does not count even after it.
  for (const auto& c : cases) {
    Fixture f;
    const auto light = f.Add({});
    const auto use = f.usage->Begin(*light, LightControl::Effect);
    ASSERT_NE(use, nullptr);
    if (c.started) use->Start();
    if (c.ended_counted) f.usage->End(use, *c.ended_counted);
    f.usage->Record(*light, LightControl::Power);  // a batch in every case
    EXPECT_TRUE(f.Flush());
    ASSERT_EQ(f.client->Bodies().size(), 1u);
    // Looks for the effect's control in the text, since the Power change puts an entry in the
    // batch whether or not the effect counted.
    EXPECT_EQ(DataOf(f.client->Bodies()[0]).find(R"("control":"effect")") != std::string::npos,
              c.effects == 1)
        << c.started << " " << c.ended_counted.value_or(-1);
  }
}

}  // namespace
}  // namespace lumora::telemetry
