/*
 * Checks the ordering, failure and resume rules of the owner thread on real threads, and reads its
 * state from the kernel through /proc. Each test starts a thread of its own that outlives the
 * test, while the queued lambdas capture locals by reference. The tests therefore wait with a
 * Send, a Drain or BlockOn before those locals go out of scope.
 */
#include "engine/looks/host/owner_thread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/scoped_app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

// Waits for everything queued on the thread so far.
void Drain(OwnerThread& owner) {
  owner.Send([] {});
}

TEST(OwnerThreadTest, SendOnTheThreadRunsBeforeEarlierItemsAndPostAfter) {
  OwnerThread& owner = OwnerThread::Start("Order test");
  std::vector<std::string> order;
  // The outer item keeps the thread busy, so the inner posts can only wait behind it, while the
  // inner Send runs inline. That gives sent, current item, queued earlier, posted.
  owner.Post([&] {
    owner.Post([&] { order.push_back("queued earlier"); });
    owner.Send([&] { order.push_back("sent"); });
    owner.Post([&] { order.push_back("posted"); });
    order.push_back("current item");
  });
  // The first Drain can be queued before the outer item has posted its inner ones, and then runs
  // ahead of them. The second is queued after the outer item has ended, so it comes behind both.
  Drain(owner);
  Drain(owner);
  EXPECT_EQ(order, (std::vector<std::string>{"sent", "current item", "queued earlier", "posted"}));
}

TEST(OwnerThreadTest, AFailingItemIsLoggedAndTheNextRuns) {
  testing::ScopedAppLog log;
  OwnerThread& owner = OwnerThread::Start("Failure test");
  bool next_ran = false;
  owner.Post([] { throw std::runtime_error("the page broke"); });
  owner.Post([&] { next_ran = true; });
  Drain(owner);
  EXPECT_TRUE(next_ran);
  core::AppLog::Flush(1s);
  const auto messages = log.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "[lighting] Intelligent lighting work failed: the page broke"),
            1);
}

TEST(OwnerThreadTest, AFailingSendRaisesInTheSenderAndTheThreadGoesOn) {
  testing::ScopedAppLog log;
  OwnerThread& owner = OwnerThread::Start("Send test");
  EXPECT_THROW(owner.Send([] { throw std::invalid_argument("bad word"); }), std::invalid_argument);
  bool ran = false;
  owner.Send([&] { ran = true; });
  EXPECT_TRUE(ran);
  core::AppLog::Flush(1s);
  // A failure raised in the sender must not be logged as well; posted items log theirs with this
  // phrase.
  for (const auto& m : log.Messages()) EXPECT_EQ(m.find("work failed"), std::string::npos) << m;
}

TEST(OwnerThreadTest, InvokeAsyncOfWorkFailingBeforeItsTaskGivesAFailedTask) {
  OwnerThread& owner = OwnerThread::Start("Invoke test");
  boost::asio::thread_pool pool(1);
  // The lambda has no co_await, so it is a plain function that throws before any task exists.
  core::Completion<> done =
      owner.InvokeAsync([]() -> core::Task<void> { throw std::runtime_error("no task"); });
  EXPECT_THROW(core::BlockOn(pool.get_executor(), done.Wait()), std::runtime_error);
  pool.join();
}

TEST(OwnerThreadTest, WorkAwaitingAPoolCompletionResumesOnTheOwnerThread) {
  OwnerThread& owner = OwnerThread::Start("Resume test");
  boost::asio::thread_pool pool(1);
  std::vector<bool> on_owner;
  core::Completion<> done = owner.InvokeAsync([&]() -> core::Task<void> {
    on_owner.push_back(owner.IsCurrent());
    const bool elsewhere =
        co_await core::RunOn(pool.get_executor(), [&] { return owner.IsCurrent(); });
    on_owner.push_back(elsewhere);
    on_owner.push_back(owner.IsCurrent());
  });
  core::BlockOn(pool.get_executor(), done.Wait());
  EXPECT_EQ(on_owner, (std::vector<bool>{true, false, true}));
  pool.join();
}

// The thread's scheduler state and name as the kernel reports them.
std::pair<char, std::string> ThreadState(pid_t tid) {
  const std::string base = "/proc/self/task/" + std::to_string(tid);
  std::ifstream stat(base + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in the stat line may itself hold a ')', so the last one is searched; the state letter
  // stands two characters after it.
  const auto close = line.rfind(')');
  std::ifstream comm(base + "/comm");
  std::string name;
  std::getline(comm, name);
  return {close == std::string::npos ? '?' : line.at(close + 2), name};
}

TEST(OwnerThreadTest, IdleMeansBlockedAndTheNameIsCutToFifteenCharacters) {
  OwnerThread& owner = OwnerThread::Start("Intelligent lighting");
  pid_t tid = 0;
  owner.Send([&] { tid = static_cast<pid_t>(::syscall(SYS_gettid)); });
  // Sleeping ('S') once the queue is empty; a few reads allow for the hop back into the wait.
  char state = '?';
  for (int i = 0; i < 200 && state != 'S'; ++i) {
    state = ThreadState(tid).first;
    if (state != 'S') std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(state, 'S');
  // Linux keeps 15 characters of a thread name, so the 20 given here lose their last five.
  EXPECT_EQ(ThreadState(tid).second, "Intelligent lig");
}

}  // namespace
}  // namespace lumora::looks
