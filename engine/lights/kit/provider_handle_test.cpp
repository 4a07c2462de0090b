/*
 * Checks how a provider handle passes its calls to the provider it holds, and when it refuses to.
 * The fake provider counts or records what reaches it, and its disposal stays open until the test
 * settles `disposed`, which lets a test look at the handle while disposal is under way. The first
 * two tests cover starting, against disposal and against the handle's lock; the last goes through
 * the removal and connection interfaces.
 */
#include "engine/lights/kit/provider_handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

// An array with static storage, because a template argument of type `const char*` cannot point to
// a string literal.
constexpr char kName[] = "Lamp";

// A provider whose disposal ends only when the test says so.
struct FakeProvider {
  void Start() {
    ++starts;
    // Called after the count went up, so a callback can tell from `starts` which start it is in.
    if (on_start) on_start();
  }
  core::Task<void> DisposeAsync() {
    ++disposals;
    co_await disposed.Wait();
  }
  core::Task<bool> TryRemoveLightAsync(std::string id) {
    removed.push_back(id);
    co_return id == "known";
  }
  std::vector<core::SavedConnection> SavedConnections() const { return {{.Id = "hub-1"}}; }
  core::Event<>& SavedConnectionsChanged() { return changed; }
  core::Task<bool> ForgetHubAsync(std::string id) {
    forgotten.push_back(id);
    co_return true;
  }

  int starts = 0;
  int disposals = 0;
  std::function<void()> on_start;
  core::Completion<> disposed;
  std::vector<std::string> removed;
  std::vector<std::string> forgotten;
  core::Event<> changed;
};

TEST(ProviderHandleTest, StartsUntilDisposalBeganAndDisposesWithItsProvider) {
  testing::TestExecutor executor;
  auto inner = std::make_shared<FakeProvider>();
  ProviderHandle<FakeProvider, kName> handle(inner);
  EXPECT_EQ(handle.Name(), "Lamp");
  EXPECT_EQ(&handle.Inner(), inner.get());

  handle.Start();
  EXPECT_EQ(inner->starts, 1);
  auto disposal = executor.Start(handle.DisposeAsync());
  // Brings the disposal as far as its wait on `disposed`, with the handle already marked as
  // disposing.
  executor.RunUntilIdle();
  EXPECT_EQ(inner->disposals, 1);
  EXPECT_FALSE(disposal.Done()) << "the handle waits for its provider";

  // Returns at the handle's own check, although the provider is still in the middle of its
  // disposal.
  handle.Start();
  EXPECT_EQ(inner->starts, 1) << "no start once disposal began";
  inner->disposed.TrySetResult();
  executor.RunUntilIdle();
  EXPECT_TRUE(disposal.Done());
  EXPECT_FALSE(disposal.Failed());
}

TEST(ProviderHandleTest, AStartThatCallsOutRunsOutsideTheLock) {
  auto inner = std::make_shared<FakeProvider>();
  ProviderHandle<FakeProvider, kName, InnerStart::kAfterCheck> handle(inner);
  // Under the lock this second start would wait for itself.
  inner->on_start = [&] {
    // Starts again only from within the first start: that one sets `starts` to 1 and calls the
    // handle, the nested one sets it to 2 and goes no deeper.
    if (inner->starts == 1) handle.Start();
  };
  handle.Start();
  EXPECT_EQ(inner->starts, 2);
}

TEST(ProviderHandleTest, TheRemovalAndTheSavedHubsAreTheProvidersOwn) {
  testing::TestExecutor executor;
  auto inner = std::make_shared<FakeProvider>();
  // The forget is given as a member pointer, so the provider's method may have another name than
  // the interface's `ForgetAsync`.
  SavedHubHandle<FakeProvider, kName, &FakeProvider::ForgetHubAsync> handle(inner);
  core::IRemovableLightProvider& removal = handle;
  core::IConnectionProvider& connections = handle;

  EXPECT_TRUE(executor.Run(removal.TryRemoveLightAsync("known")));
  EXPECT_FALSE(executor.Run(removal.TryRemoveLightAsync("other")));
  EXPECT_EQ(inner->removed, (std::vector<std::string>{"known", "other"}));

  EXPECT_TRUE(executor.Run(connections.ForgetAsync("hub-1")));
  EXPECT_EQ(inner->forgotten, std::vector<std::string>{"hub-1"});
  ASSERT_EQ(connections.SavedConnections().size(), 1u);
  EXPECT_EQ(connections.SavedConnections()[0].Id, "hub-1");
  EXPECT_EQ(&connections.SavedConnectionsChanged(), &inner->changed);
  // Settled beforehand, or the disposal below would wait for it without end.
  inner->disposed.TrySetResult();
  executor.Run(handle.DisposeAsync());
}

}  // namespace
}  // namespace lumora::lights::kit
