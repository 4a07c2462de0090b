// What every maker's provider and lights promise, checked with one test body against each
// maker's provider over its fake peer (the beds are engine/lights/light_contract_<maker>_test.cpp):
// a light appears, writes reach the peer in request order, the newest value wins, a light is
// unavailable while its peer is away and ready again when it is back, disposal ends a refresh in
// flight and the peer hears nothing more, and a removed light leaves the list.
#include "testing/light_contract.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/model/light_controller.h"

namespace lumora::testing {

using namespace std::chrono_literals;
using core::LightAvailability;

namespace {

// Repeats of one value are one write as far as the contract goes (a maker may send a value
// twice, as a retry or beside another quantity).
std::vector<int> Collapsed(std::vector<int> values) {
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

core::Task<void> SendInTurn(std::shared_ptr<core::ILight> light, std::vector<int> levels) {
  for (int level : levels) co_await light->SetBrightnessAsync(level, {});
}

// The answer outlives the test when the removal never ends.
core::Task<void> Remove(core::IRemovableLightProvider& removal, std::string id,
                        std::shared_ptr<std::atomic<bool>> removed) {
  *removed = co_await removal.TryRemoveLightAsync(std::move(id));
}

// The light's state as the light model reads it: in one go where the light offers that.
core::LightControlState StateOf(const std::shared_ptr<core::ILight>& light) {
  return core::LightController(light).State();
}

}  // namespace

void LightContract::SetUp() {
  bed_ = GetParam().make();
  bed_->Start();
  ASSERT_TRUE(bed_->Time().Until([&] { return Light() != nullptr; })) << "the peer's light appears";
  // Lit, so that every maker sends its brightness at once.
  ASSERT_TRUE(bed_->Time().Finish(Light()->SetIsOnAsync(true, {})));
  ASSERT_TRUE(bed_->Time().Until([&] {
    return Light()->Availability() == LightAvailability::Ready;
  })) << "and is ready";
}

void LightContract::TearDown() {
  if (!disposed_) EXPECT_TRUE(Dispose());
}

std::shared_ptr<core::ILight> LightContract::Light() {
  auto lights = bed_->Lights().Snapshot();
  return lights->empty() ? nullptr : lights->front();
}

void LightContract::Write(std::vector<int> levels) {
  core::SpawnDetached(bed_->Time().Executor(), SendInTurn(Light(), std::move(levels)),
                      "contract write");
}

bool LightContract::Reaches(int level) {
  return bed_->Time().Until([&] {
    const auto written = bed_->Written();
    return !written.empty() && written.back() == level;
  });
}

bool LightContract::Dispose() {
  disposed_ = true;
  return bed_->Time().Finish(bed_->DisposeAsync());
}

TEST_P(LightContract, OneLightAppearsForThePeer) {
  auto light = Light();
  EXPECT_FALSE(light->Id().empty());
  EXPECT_EQ(bed_->Lights().Snapshot()->size(), 1u);
  bed_->Time().Pass(10s);
  EXPECT_EQ(bed_->Lights().Snapshot()->size(), 1u) << "found again, it stays one light";
  EXPECT_EQ(Light()->Id(), light->Id());
}

TEST_P(LightContract, WritesReachThePeerInRequestOrder) {
  const std::vector<int> levels{30, 70, 40, 60};
  for (int level : levels) {
    Write({level});
    ASSERT_TRUE(Reaches(level)) << level;
  }
  const auto written = Collapsed(bed_->Written());
  ASSERT_GE(written.size(), levels.size());
  EXPECT_EQ(std::vector<int>(written.end() - levels.size(), written.end()), levels);
  EXPECT_EQ(std::lround(Light()->Brightness()), 60);
  EXPECT_EQ(std::lround(StateOf(Light()).Brightness), 60);
}

TEST_P(LightContract, TheNewestValueWins) {
  const std::size_t before = Collapsed(bed_->Written()).size();
  bed_->SlowWrites(true);
  Write({30, 40, 60, 70, 80, 90});
  EXPECT_TRUE(Reaches(90)) << "the newest value reaches the peer";
  bed_->SlowWrites(false);
  bed_->Time().Pass(3s);
  const auto all = Collapsed(bed_->Written());
  const std::vector<int> written(all.begin() + std::min(before, all.size()), all.end());
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), 90) << "nothing older follows it";
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()))
      << "an older value never goes out after a newer one";
  EXPECT_EQ(std::lround(Light()->Brightness()), 90);
}

TEST_P(LightContract, ALightIsUnavailableWhileItsPeerIsAwayAndReadyWhenItIsBack) {
  if (auto why = bed_->DoesNotApply().never_unavailable) GTEST_SKIP() << *why;
  bed_->SetAway(true);
  ASSERT_TRUE(bed_->Time().Until(
      [&] { return Light()->Availability() == LightAvailability::Unavailable; }));
  EXPECT_TRUE(bed_->Time().Until([&] {
    return StateOf(Light()).Availability == LightAvailability::Unavailable;
  })) << "and its state says so";
  EXPECT_EQ(bed_->Lights().Snapshot()->size(), 1u) << "the light stays listed";
  bed_->SetAway(false);
  ASSERT_TRUE(
      bed_->Time().Until([&] { return Light()->Availability() == LightAvailability::Ready; }));
  EXPECT_TRUE(bed_->Time().Until([&] {
    return StateOf(Light()).Availability == LightAvailability::Ready;
  })) << "and its state says so";
  Write({70});
  EXPECT_TRUE(Reaches(70)) << "writes reach the peer again";
}

TEST_P(LightContract, DisposalEndsARefreshInFlightAndThePeerHearsNoMore) {
  const auto exceptions = bed_->DoesNotApply();
  if (!exceptions.no_refresh) {
    const std::size_t heard = bed_->Heard();
    bed_->HoldAnswers();
    ASSERT_TRUE(bed_->Time().Until([&] { return bed_->Heard() > heard; }))
        << "a refresh is in flight";
  } else {
    RecordProperty("no_refresh", *exceptions.no_refresh);
  }
  ASSERT_TRUE(Dispose()) << "disposal ends";
  const std::size_t heard = bed_->Heard();
  bed_->Time().Pass(20s);
  EXPECT_EQ(bed_->Heard(), heard);
  if (exceptions.retires_lights_at_disposal) {
    EXPECT_TRUE(bed_->Lights().Snapshot()->empty()) << *exceptions.retires_lights_at_disposal;
  } else {
    EXPECT_EQ(bed_->Lights().Snapshot()->size(), 1u) << "the lights stay in the list";
  }
}

TEST_P(LightContract, ARemovedLightLeavesTheList) {
  auto* removal = bed_->Removal();
  if (!removal) GTEST_SKIP() << bed_->DoesNotApply().no_removal.value_or("no removal part");
  const std::string id = Light()->Id();
  auto removed = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(bed_->Time().Finish(Remove(*removal, id, removed)));
  EXPECT_TRUE(*removed);
  EXPECT_TRUE(bed_->Lights().Snapshot()->empty());
  bed_->Time().Pass(10s);
  EXPECT_TRUE(bed_->Lights().Snapshot()->empty()) << "it is not found again on its own";
  ASSERT_TRUE(bed_->Time().Finish(Remove(*removal, id, removed)));
  EXPECT_FALSE(*removed) << "the provider no longer carries it";
}

}  // namespace lumora::testing
