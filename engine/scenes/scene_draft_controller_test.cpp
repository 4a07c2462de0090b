// An editor row: its own state, the size and shape rules, and its mirror writes, which reach the
// light strictly in the order of the row's changes.
#include "engine/scenes/scene_draft_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "testing/held_write_controller.h"
#include "testing/test_executor.h"

namespace lumora::scenes {
namespace {

using core::LightIntent;
using testing::HeldWriteController;

const core::LightCapabilities kWhite{.HasDiscretePower = true,
                                     .HasWhite = true,
                                     .MinTemperatureK = 2700.0,
                                     .MaxTemperatureK = 6500.0};

// Collects the traced lines. Text written in pieces is kept until a line ends, so each stored
// entry is a whole line.
class TraceLines final : public core::ITraceListener {
 public:
  TraceLines() = default;
  void Write(std::string_view text) override { partial_ += text; }
  void WriteLine(std::string_view text) override {
    lines.push_back(partial_ + std::string(text));
    partial_.clear();
  }
  std::vector<std::string> lines;

 private:
  std::string partial_;
};

// The light is on at brightness 30 but still connecting, which lets the tests tell a copied value
// from one the row sets itself.
struct RowTest : ::testing::Test {
  testing::TestExecutor exec;
  std::shared_ptr<HeldWriteController> light = std::make_shared<HeldWriteController>(
      "desk", kWhite,
      core::LightControlState{.IsOn = true,
                              .Brightness = 30,
                              .Mode = "white",
                              .TemperatureK = 3000,
                              .Availability = core::LightAvailability::Connecting},
      "Desk");
};

TEST_F(RowTest, CopiesTheLightAndReadsAsReady) {
  const auto row = SceneDraftController::FromLive(light);
  EXPECT_EQ(row->Id(), "desk");
  EXPECT_EQ(row->Name(), "Desk");
  EXPECT_EQ(row->State().Brightness, 30);
  EXPECT_EQ(row->State().Availability, core::LightAvailability::Ready);
  EXPECT_EQ(row->LiveController(), nullptr);
  // This light is created without a state, so its being on comes from the new-row rule and not
  // from the copy.
  EXPECT_TRUE(SceneDraftController::ForNewRow(std::make_shared<HeldWriteController>("off", kWhite))
                  ->State()
                  .IsOn);
  EXPECT_EQ(SceneDraftController::FromEntry(light, {.Brightness = 80})->State().Brightness, 80);
  // Building rows from a light, even with an entry's look, writes nothing to the light itself.
  EXPECT_TRUE(light->Writes().empty());
  EXPECT_THROW(SceneDraftController("  ", "x", {}, {}, {}), core::ArgumentError);
  EXPECT_EQ(SceneDraftController("a", " ", {}, {}, {}).Name(), "Light");
}

TEST_F(RowTest, ClampsTheSizeOfAShapedLightAndExplainsWhatALightWithoutAShapeIgnores) {
  struct Case {
    bool has_shape;
    LightIntent intent;
    std::optional<double> size;
    std::optional<std::string> shape;
    std::vector<core::IntentAdjustment> adjustments;
  };
  // The first three cases have a shape, the last two do not. The size of -2.555 is clamped to 0,
  // and its note shows the old value with two decimals, as -2.56. A size of 40 is in range and a
  // shape is taken as given, so that case expects no notes.
  const std::vector<Case> cases{
      {true,
       {.Size = 130},
       100.0,
       std::nullopt,
       {{"Size", "clamped 130 \u2192 100 (size is 0\u2013100)"}}},
      {true,
       {.Size = -2.555},
       0.0,
       std::nullopt,
       {{"Size", "clamped -2.56 \u2192 0 (size is 0\u2013100)"}}},
      {true, {.Shape = "ring", .Size = 40}, 40.0, "ring", {}},
      {false,
       {.Size = 130},
       std::nullopt,
       std::nullopt,
       {{"Size", "This light has no emitted region, so the size was not changed."}}},
      {false,
       {.Shape = "ring"},
       std::nullopt,
       std::nullopt,
       {{"Shape", "This light has no selectable shape, so the shape was not changed."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intent.ToString());
    core::LightCapabilities caps = kWhite;
    caps.HasShape = c.has_shape;
    // The row starts from an empty state, so a size or shape found afterwards comes from the
    // intent, and a missing one shows that the intent was refused.
    SceneDraftController row("screen", "Screen", core::LightIcon::Screen, caps, {});
    const core::ApplyResult result = exec.Run(row.ApplyAsync(c.intent, {}));
    EXPECT_EQ(result.State.Size, c.size);
    EXPECT_EQ(row.State().Shape, c.shape);
    EXPECT_EQ(result.Adjustments, c.adjustments);
  }
}

TEST_F(RowTest, MirrorWritesReachTheLightInTheOrderOfTheRowsChanges) {
  const auto row = SceneDraftController::FromLive(light);
  row->SetMirrorTarget(light);
  // Held writes stay pending at the light until released, which makes the moment between the two
  // writes observable.
  light->Hold();
  std::vector<std::string> raised;
  auto sub =
      row->PropertyChanged().Subscribe([&raised](const std::string& p) { raised.push_back(p); });
  // Two changes made one after the other; the row shows the second at once.
  core::Task<core::ApplyResult> a = row->ApplyAsync({.Brightness = 40}, {});
  // Neither task has been started, yet both already have their places in the chain.
  core::Task<core::ApplyResult> b = row->ApplyAsync({.Brightness = 90}, {});
  EXPECT_EQ(row->State().Brightness, 90);
  EXPECT_EQ(raised, (std::vector<std::string>{"State", "State"}));
  // Started first, the later change still waits for the earlier one.
  auto b_outcome = exec.Start(std::move(b));
  exec.RunUntilIdle();
  EXPECT_FALSE(b_outcome.Done());
  // The later write has not reached the light: its link waits for a predecessor whose task is not
  // running yet.
  EXPECT_TRUE(light->Writes().empty());
  auto a_outcome = exec.Start(std::move(a));
  exec.RunUntilIdle();
  // Exactly one write is pending: brightness 40 has arrived and 90 is still behind it in the
  // chain.
  ASSERT_EQ(light->HeldCount(), 1u);
  light->Release();
  exec.RunUntilIdle();
  EXPECT_TRUE(a_outcome.Done() && b_outcome.Done());
  // The order is that of the calls, 40 and then 90, although the task for 90 was started first.
  EXPECT_EQ(light->Writes(), (std::vector<LightIntent>{{.Brightness = 40}, {.Brightness = 90}}));
  EXPECT_EQ(light->State().Brightness, 90);
}

TEST_F(RowTest, AFailedMirrorWriteFailsItsApplyAndDrainTracesItOnce) {
  auto trace = std::make_shared<TraceLines>();
  core::Trace::AddListener(trace);
  const auto row = SceneDraftController::FromLive(light);
  row->SetMirrorTarget(light);
  light->FailNext(std::make_exception_ptr(std::runtime_error("link down")));
  // The error of the light reaches the caller of the row unchanged in type.
  EXPECT_THROW(exec.Run(row->ApplyAsync({.Brightness = 40}, {})), std::runtime_error);
  // Completes normally although the write failed; the failure shows up as a traced line only.
  exec.Run(row->DrainAsync());
  // The listener is removed before the checks, so the later writes of this test are not recorded
  // in it.
  core::Trace::RemoveListener(trace);
  EXPECT_EQ(trace->lines, (std::vector<std::string>{
                              "[scenes] draft mirror to 'desk' failed: std::runtime_error -- "
                              "link down"}));
  // Later writes still run.
  EXPECT_EQ(exec.Run(row->ApplyAsync({.Brightness = 50}, {})).State.Brightness, 50);
  // The failed write ended its link as well, so the next one was not blocked and reached the
  // light.
  EXPECT_EQ(light->State().Brightness, 50);
}

// A task destroyed before it starts must still give up its place in the chain, or the write queued
// behind it would wait forever.
TEST_F(RowTest, AMirrorWriteThatIsNeverStartedDoesNotStallTheRow) {
  const auto row = SceneDraftController::FromLive(light);
  row->SetMirrorTarget(light);
  { core::Task<core::ApplyResult> dropped = row->ApplyAsync({.Brightness = 40}, {}); }
  EXPECT_EQ(exec.Run(row->ApplyAsync({.Brightness = 60}, {})).State.Brightness, 60);
  // Brightness 40 changed the row but was never written to the light, because its task did not
  // run; only 60 arrives.
  EXPECT_EQ(light->Writes(), std::vector<LightIntent>{{.Brightness = 60}});
}

TEST_F(RowTest, ToEntryIsWhatTheRowShows) {
  // Brightness 45 and 5000 K differ from the light's own 30 and 3000 K, so the entry can match
  // only if it is taken from the row.
  const auto row = SceneDraftController::FromEntry(
      light, {.Power = true, .Brightness = 45, .Mode = "white", .TemperatureK = 5000});
  // The row was given no monitor, so the entry carries no monitor state.
  EXPECT_EQ(row->ToEntry(),
            (SceneEntry{"desk",
                        {.Power = true, .Brightness = 45, .Mode = "white", .TemperatureK = 5000},
                        std::nullopt}));
}

}  // namespace
}  // namespace lumora::scenes
