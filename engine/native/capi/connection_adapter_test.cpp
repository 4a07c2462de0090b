/*
 * Runs the adapter over two fake providers and a real one-thread runtime, so forgets really finish
 * in the background. The tests therefore wait with a time limit: on a change counter, on trace
 * lines or on the count itself. They check that index reads stay on the last counted snapshot,
 * that changes reach the callback until it is cleared, and that a failing forget ends as a trace
 * line.
 */
#include "engine/native/capi/connection_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/trace.h"

namespace lumora::capi {
namespace {

using core::SavedConnection;
using ::testing::HasSubstr;

// A provider whose forget removes the entry and announces the change, as the real ones do.
class FakeProvider final : public core::IConnectionProvider {
 public:
  explicit FakeProvider(std::vector<SavedConnection> saved) : saved_(std::move(saved)) {}
  std::vector<SavedConnection> SavedConnections() const override {
    std::lock_guard lock(mu_);
    return saved_;
  }
  core::Event<>& SavedConnectionsChanged() override { return changed_; }
  core::Task<bool> ForgetAsync(std::string id) override {
    // This is a coroutine, so the error travels in the task and surfaces where the forget is
    // awaited.
    if (fail) throw std::runtime_error("store broke");
    bool found = false;
    {
      std::lock_guard lock(mu_);
      std::erase_if(saved_, [&](const SavedConnection& c) { return found |= c.Id == id; });
    }
    // Raised after the lock is released: a listener that reads SavedConnections on this thread
    // would otherwise block on mu_.
    if (found) changed_.Raise();
    co_return found;
  }
  std::atomic<bool> fail = false;

 private:
  mutable std::mutex mu_;
  std::vector<SavedConnection> saved_;
  core::Event<> changed_;
};

// Collects trace lines from whichever thread writes them and lets a test wait for one.
class TraceLines final : public core::ITraceListener {
 public:
  void Write(std::string_view text) override { WriteLine(text); }
  void WriteLine(std::string_view text) override {
    {
      std::lock_guard lock(mu_);
      lines_.emplace_back(text);
    }
    cv_.notify_all();
  }
  bool WaitFor(std::string_view prefix) {
    std::unique_lock lock(mu_);
    // The predicate scans from the first line, so a line written before the wait began still
    // counts; after five seconds without a match the answer is false.
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const auto& l : lines_) {
        if (l.starts_with(prefix)) return true;
      }
      return false;
    });
  }
  std::string First(std::string_view prefix) {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_) {
      if (l.starts_with(prefix)) return l;
    }
    return {};
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// A global, because the callback is a plain function pointer that carries no context; each Fixture
// sets it back to zero.
std::atomic<int> g_changes{0};
void OnChanged() { ++g_changes; }

bool EventuallyChanged(int at_least) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_changes.load() < at_least) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Member order matters: the adapter refers to the task scope, which uses the runtime's executor,
// and members are destroyed in reverse. The destructor body runs before that, so it waits for the
// scope's disposal while everything still exists.
struct Fixture {
  Fixture() { g_changes = 0; }
  ~Fixture() { core::BlockOn(rt.GetExecutor(), forgets.DisposeAsync()); }
  std::shared_ptr<FakeProvider> hue = std::make_shared<FakeProvider>(std::vector<SavedConnection>{
      {"bridge-1", "Hue Bridge", "192.0.2.20"}, {"bridge-2", "Hue Bridge", "192.0.2.21"}});
  std::shared_ptr<FakeProvider> ha = std::make_shared<FakeProvider>(
      std::vector<SavedConnection>{{"ha-1", "Home Assistant", "homeassistant.local"}});
  core::Runtime rt{1};
  core::TaskScope forgets{rt.GetExecutor()};
  ConnectionAdapter exports{std::make_shared<core::SavedConnectionList>(
                                std::vector<std::shared_ptr<core::IConnectionProvider>>{hue, ha}),
                            forgets};
};

TEST(ConnectionAdapterTest, ReadersServeTheSnapshotOfTheLastCount) {
  Fixture f;
  EXPECT_FALSE(f.exports.At(0)) << "nothing before the first count";
  ASSERT_EQ(f.exports.Count(), 3);
  // The first provider fills indexes 0 and 1, so the second provider's one entry lands at 2.
  const auto server = f.exports.At(2);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->Title, "Home Assistant");
  EXPECT_EQ(f.exports.At(0)->Id, "bridge-1");
  for (const int index : {-1, 3, 1 << 30}) EXPECT_FALSE(f.exports.At(index)) << index;
}

TEST(ConnectionAdapterTest, ForgetAnnouncesThroughTheCallbackAndLeavesTheSnapshot) {
  Fixture f;
  f.exports.SetCallback(&OnChanged);
  ASSERT_EQ(f.exports.Count(), 3);
  f.exports.Forget("bridge-2");
  ASSERT_TRUE(EventuallyChanged(1));
  // The provider has dropped the entry by now, yet index 1 moves on to "ha-1" only after the Count
  // below.
  EXPECT_EQ(f.exports.At(1)->Id, "bridge-2") << "the readers keep the old snapshot";
  ASSERT_EQ(f.exports.Count(), 2);
  EXPECT_EQ(f.exports.At(1)->Id, "ha-1");

  // A cleared callback hears nothing more.
  f.exports.SetCallback(nullptr);
  f.exports.Forget("ha-1");
  // With the callback cleared there is no signal to wait for, so the count itself is polled.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 5000 && f.exports.Count() != 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f.exports.Count() == 1;
  }());
  // Still 1 from the first forget: the second one changed the list without reaching OnChanged.
  EXPECT_EQ(g_changes.load(), 1);
}

TEST(ConnectionAdapterTest, AFailedForgetIsTracedAndChangesNothing) {
  Fixture f;
  auto lines = std::make_shared<TraceLines>();
  core::Trace::AddListener(lines);
  f.hue->fail = true;
  f.exports.Forget("bridge-1");
  ASSERT_TRUE(lines->WaitFor("[Connections] forget faulted: "));
  EXPECT_THAT(lines->First("[Connections]"), HasSubstr("store broke"));
  core::Trace::RemoveListener(lines);
  EXPECT_EQ(f.exports.Count(), 3);
}

}  // namespace
}  // namespace lumora::capi
