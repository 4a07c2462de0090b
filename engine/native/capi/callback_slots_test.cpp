#include "engine/native/capi/callback_slots.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/base/runtime/gathering_executor.h"
#include "engine/base/runtime/runtime.h"

namespace lumora::capi {
namespace {

// What the app heard, in order; the slots take plain function pointers.
std::mutex heard_mu;
std::vector<std::pair<std::int32_t, std::int32_t>> heard;
constexpr std::int32_t kLightsChanged = -1;

void OnChange(std::int32_t handle, std::int32_t key) {
  std::lock_guard lock(heard_mu);
  heard.emplace_back(handle, key);
}
void OnLightsChanged() { OnChange(kLightsChanged, kLightsChanged); }

// Group writes one after another through the gathering callback strand: each write's changes
// become one run whose buffer the next run reuses, so a buffer handed on with calls left in it,
// or taken by two runs, would replay or lose calls. Writes of several sizes (a run grows past
// its first buffer), some with another call handed in between the members.
TEST(CallbackSlotsTest, GatheredRunsOneAfterAnotherAnnounceEachCallOnceInOrder) {
  core::Runtime runtime(2);
  boost::asio::thread_pool callback_thread(1);
  const core::Executor strand = core::GatheringExecutor(
      boost::asio::make_strand(callback_thread.get_executor()), runtime.GetExecutor());
  CallbackSlots slots(strand);
  slots.SetChange(&OnChange);
  slots.SetLightsChanged(&OnLightsChanged);
  {
    std::lock_guard lock(heard_mu);
    heard.clear();
  }

  struct Write {
    int members;
    int notify_after;  // the member after which lights-changed is handed in, or -1
  };
  const Write writes[] = {{50, -1}, {50, 20}, {3, -1}, {90, -1}, {50, -1}, {1, 0}, {50, -1}};
  std::vector<std::pair<std::int32_t, std::int32_t>> expected;
  for (int round = 0; round < 3; ++round) {
    for (const Write& w : writes) {
      for (int m = 0; m < w.members; ++m) {
        expected.emplace_back(m, 22);
        expected.emplace_back(m, 41);
        if (m == w.notify_after) expected.emplace_back(kLightsChanged, kLightsChanged);
      }
      // One pool handler per write, as the engine's fan-out of a group write.
      boost::asio::post(runtime.GetExecutor(), boost::asio::use_future([&slots, w] {
                          for (int m = 0; m < w.members; ++m) {
                            EXPECT_TRUE(slots.PostChanges(m, {22, 41}));
                            if (m == w.notify_after) slots.PostLightsChanged();
                          }
                        }))
          .get();
      // The callback thread runs the write before the next is handed in, so its buffer is back.
      ASSERT_EQ(
          boost::asio::post(strand, boost::asio::use_future).wait_for(std::chrono::seconds(5)),
          std::future_status::ready);
    }
  }
  std::lock_guard lock(heard_mu);
  EXPECT_EQ(heard, expected);
  slots.SetChange(nullptr);
  slots.SetLightsChanged(nullptr);
  callback_thread.join();
}

}  // namespace
}  // namespace lumora::capi
