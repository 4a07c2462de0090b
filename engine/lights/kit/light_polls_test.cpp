#include "engine/lights/kit/light_polls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

// Polls that run until the test lets them end, so that the slots and the per-light rule show.
class LightPollsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& [id, release] : releases_) release.TrySetResult();
    executor_.Run(scope_.DisposeAsync());
  }

  // Starts a poll of `id`; it counts once it began and ends when the test releases it.
  void Poll(const std::string& id, core::CancellationToken token = {}) {
    core::Completion<> release;
    releases_.emplace(id + "#" + std::to_string(++made_), release);
    polls_.Start(scope_, id, Body(id, release), token, "test poll");
  }
  void Release(const std::string& id) {
    for (auto& [key, release] : releases_) {
      if (key.starts_with(id + "#")) release.TrySetResult();
    }
    executor_.RunUntilIdle();
  }

  core::Task<void> Body(std::string id, core::Completion<> release) {
    began_.push_back(id);
    co_await release.Wait();
  }

  testing::TestExecutor executor_;
  core::TaskScope scope_{executor_.Get()};
  LightPolls polls_{2};
  std::multimap<std::string, core::Completion<>> releases_;
  std::vector<std::string> began_;
  int made_ = 0;
};

TEST_F(LightPollsTest, AtMostTheSlotsRunAndALightRunningIsPassedOver) {
  Poll("a");
  Poll("a");  // a still runs: passed over
  Poll("b");
  Poll("c");  // waits for a slot
  executor_.RunUntilIdle();
  EXPECT_EQ(began_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(polls_.Ended(), 0u);

  Release("a");
  EXPECT_EQ(began_, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(polls_.Ended(), 1u);
  Poll("a");  // a ended: polled again once a slot is free
  executor_.RunUntilIdle();
  EXPECT_EQ(began_.size(), 3u);
  Release("b");
  EXPECT_EQ(began_, (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_EQ(polls_.Ended(), 2u);
}

TEST_F(LightPollsTest, APollCancelledBeforeItsSlotIsDroppedUnrunAndEnds) {
  Poll("a");
  Poll("b");
  core::CancellationSource stop;
  Poll("c", stop.Token());
  executor_.RunUntilIdle();
  stop.Cancel();
  executor_.RunUntilIdle();
  EXPECT_EQ(polls_.Ended(), 1u);
  Release("a");
  Release("b");
  EXPECT_EQ(began_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(polls_.Ended(), 3u);
  Poll("c");  // no longer counted as running
  executor_.RunUntilIdle();
  EXPECT_EQ(began_.back(), "c");
}

}  // namespace
}  // namespace lumora::lights::kit
