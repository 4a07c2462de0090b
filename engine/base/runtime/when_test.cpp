#include "engine/base/runtime/when.h"

#include <gtest/gtest.h>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

Task<int> After(IClock& clock, Duration d, int value, bool fail) {
  co_await Delay(clock, d);
  if (fail) throw std::runtime_error("member " + std::to_string(value));
  co_return value;
}

TEST(WhenAllTest, WaitsForEveryMemberAndRethrowsTheFirstFailureInMemberOrder) {
  Runtime rt(4);
  VirtualClock clock;
  std::vector<Task<int>> tasks;
  tasks.push_back(After(clock, 3s, 0, true));  // fails last in time, first in order
  tasks.push_back(After(clock, 1s, 1, true));  // fails first in time
  tasks.push_back(After(clock, 2s, 2, false));
  auto all = Spawn(rt.GetExecutor(), WhenAll(std::move(tasks)), boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(3));
  clock.Advance(2s);
  EXPECT_EQ(all.wait_for(30ms), std::future_status::timeout) << "returned before member 0 ended";
  clock.Advance(1s);
  try {
    all.get();
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "member 0");
  }
}

TEST(WhenAllTest, ResultsComeBackInMemberOrder) {
  Runtime rt(4);
  VirtualClock clock;
  std::vector<Task<int>> tasks;
  for (int i = 0; i < 4; ++i) tasks.push_back(After(clock, std::chrono::seconds(4 - i), i, false));
  auto all = Spawn(rt.GetExecutor(), WhenAll(std::move(tasks)), boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(4));
  clock.Advance(4s);
  EXPECT_EQ(all.get(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(BlockOn(rt.GetExecutor(), WhenAll(std::vector<Task<int>>{})).empty());
}

TEST(WhenAnyTest, AnswersTheFirstToFinish) {
  Runtime rt(4);
  VirtualClock clock;
  auto wait = [&](Duration d) -> Task<void> { co_await Delay(clock, d); };
  std::vector<Task<void>> tasks;
  tasks.push_back(wait(5s));
  tasks.push_back(wait(1s));
  tasks.push_back(wait(3s));
  auto any = Spawn(rt.GetExecutor(), WhenAny(std::move(tasks)), boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(3));
  clock.Advance(1s);
  const auto r = any.get();
  EXPECT_EQ(r.index, 1u);
  EXPECT_FALSE(r.error);
  clock.Advance(10s);  // let the others end before the clock goes away
}

}  // namespace
}  // namespace lumora::core
