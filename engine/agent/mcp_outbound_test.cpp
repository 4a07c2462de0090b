// A session's outbound order: answers wait for room; light updates never wait, take one place at
// most, and the newest one is what goes out.
#include "engine/agent/mcp_outbound.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "engine/base/runtime/spawn.h"

namespace lumora::agent {
namespace {

struct OutboundTest : ::testing::Test {
  boost::asio::io_context io;
  McpOutbound outbound;

  template <class T>
  T Run(core::Task<T> task) {
    auto future = core::Spawn(io.get_executor(), std::move(task), boost::asio::use_future);
    // run() leaves the context stopped once its work is done; without this the next run() would
    // return at once.
    io.restart();
    io.run();
    return future.get();
  }
  std::vector<std::optional<std::string>> Drain(std::size_t count) {
    std::vector<std::optional<std::string>> sent;
    // The outer optional is not checked, so `count` must not exceed what is queued.
    for (std::size_t i = 0; i < count; ++i) sent.push_back(*Run(outbound.NextAsync({})));
    return sent;
  }
};

TEST_F(OutboundTest, AFullQueueStillGetsTheNewestList) {
  for (int i = 0; i < 32; ++i) Run(outbound.QueueResponseAsync("answer " + std::to_string(i), {}));
  outbound.QueueBroadcast("old");
  outbound.QueueBroadcast("older than new");
  EXPECT_EQ(outbound.Size(), 32U);
  EXPECT_EQ(*Run(outbound.NextAsync({})), "answer 0");
  // Taking "answer 0" freed one place, which the marker now gets: 31 answers and the marker make
  // 32. The two earlier updates found the queue full and left only text in pending_.
  outbound.QueueBroadcast("new");
  outbound.QueueBroadcast("newest");
  EXPECT_EQ(outbound.Size(), 32U);  // one marker for both
  auto rest = Drain(32);
  EXPECT_EQ(rest[30], "answer 31");
  EXPECT_EQ(rest[31], "newest");
}

TEST_F(OutboundTest, AnUpdateBehindAQueuedMarkerRidesOnIt) {
  outbound.QueueBroadcast("a");
  EXPECT_EQ(*Run(outbound.NextAsync({})), "a");
  outbound.QueueBroadcast("b");
  Run(outbound.QueueResponseAsync("answer", {}));
  outbound.QueueBroadcast("c");  // the marker ahead of the answer carries it
  // "b" never goes out: "c" replaced it in pending_ before the marker was taken.
  EXPECT_EQ(Drain(2), (std::vector<std::optional<std::string>>{"c", "answer"}));
}

TEST_F(OutboundTest, AnAnswerWaitsForRoomAndCompletionRefusesIt) {
  for (int i = 0; i < 32; ++i) Run(outbound.QueueResponseAsync("x", {}));
  // Not through Run, whose get() would block for good on an answer that cannot be queued yet.
  auto waiting = core::Spawn(io.get_executor(), outbound.QueueResponseAsync("late", {}),
                             boost::asio::use_future);
  io.restart();
  io.run_for(std::chrono::milliseconds(20));
  EXPECT_EQ(outbound.Size(), 32U);
  EXPECT_EQ(*Run(outbound.NextAsync({})), "x");
  io.restart();
  io.run();
  waiting.get();
  EXPECT_EQ(outbound.Size(), 32U);
  outbound.Complete();
  EXPECT_THROW(Run(outbound.QueueResponseAsync("refused", {})), McpOutbound::Closed);
  // Completed, so no marker is queued: the 32 items left are 31 "x" and "late", and the read after
  // them gets the outer none.
  outbound.QueueBroadcast("dropped");
  EXPECT_EQ(Drain(32).back(), "late");
  EXPECT_FALSE(Run(outbound.NextAsync({})).has_value());
}

}  // namespace
}  // namespace lumora::agent
