/*
 * Runs the combined list against two in-memory providers that record which ids they were asked to
 * forget. The recorded ids show how far a walk got, which the boolean result alone cannot tell.
 */
#include "engine/core/links/saved_connection_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/test_executor.h"

namespace lumora::core {
namespace {

class FakeProvider final : public IConnectionProvider {
 public:
  explicit FakeProvider(std::vector<SavedConnection> saved) : saved_(std::move(saved)) {}
  std::vector<SavedConnection> SavedConnections() const override { return saved_; }
  Event<>& SavedConnectionsChanged() override { return changed_; }
  Task<bool> ForgetAsync(std::string id) override {
    // Recorded before the failure check, so a call that throws still counts as asked.
    asked.push_back(id);
    if (fail) throw std::runtime_error("store broke");
    for (auto it = saved_.begin(); it != saved_.end(); ++it) {
      if (it->Id == id) {
        saved_.erase(it);
        // Returning right after the erase matters, because erase invalidates the loop's iterator.
        co_return true;
      }
    }
    co_return false;
  }
  void Change() { changed_.Raise(); }
  std::vector<std::string> asked;
  bool fail = false;

 private:
  std::vector<SavedConnection> saved_;
  Event<> changed_;
};

// The list holds hue before ha, and the tests rely on that order. Both stay reachable as shared
// pointers so that a test can inspect or break a provider after the list was built.
struct Fixture {
  std::shared_ptr<FakeProvider> hue = std::make_shared<FakeProvider>(std::vector<SavedConnection>{
      {"001788fffe1", "Hue Bridge", "192.168.1.20"}, {"001788fffe2", "Hue Bridge", "10.0.0.3"}});
  std::shared_ptr<FakeProvider> ha = std::make_shared<FakeProvider>(
      std::vector<SavedConnection>{{"ha-1", "Home Assistant", "homeassistant.local"}});
  SavedConnectionList list{{hue, ha}};
  testing::TestExecutor ex;
  bool Forget(const std::string& id) { return ex.Run(list.ForgetAsync(id)); }
};

TEST(SavedConnectionListTest, SnapshotIsProviderByProvider) {
  Fixture f;
  const auto all = f.list.Snapshot();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Id, "001788fffe1");
  // Hue contributes indexes 0 and 1, so the Home Assistant entry lands at index 2.
  EXPECT_EQ(all[2].ToString(),
            "SavedConnection { Id = ha-1, Title = Home Assistant, Detail = homeassistant.local }");
  FakeProvider none({});
  SavedConnectionList empty({std::make_shared<FakeProvider>(std::vector<SavedConnection>{})});
  EXPECT_TRUE(empty.Snapshot().empty());
}

TEST(SavedConnectionListTest, ForgetStopsAtTheFirstProviderThatKnewTheId) {
  Fixture f;
  EXPECT_TRUE(f.Forget("001788fffe2"));
  // The id was hue's second entry, so the walk ended before reaching ha.
  EXPECT_TRUE(f.ha->asked.empty());
  EXPECT_TRUE(f.Forget("ha-1"));
  EXPECT_FALSE(f.Forget("unknown"));
  // An id nobody knows has to pass through both providers before the answer is false.
  EXPECT_EQ(f.hue->asked.back(), "unknown");
  EXPECT_EQ(f.ha->asked.back(), "unknown");
  // Three entries minus the two forgotten ones leaves one.
  EXPECT_EQ(f.list.Snapshot().size(), 1u);
}

TEST(SavedConnectionListTest, ProviderFailureEndsTheForget) {
  Fixture f;
  f.hue->fail = true;
  EXPECT_THROW(f.Forget("ha-1"), std::runtime_error);
  // The exception leaves the walk at hue, so ha is not asked although it holds the id.
  EXPECT_TRUE(f.ha->asked.empty());
}

TEST(SavedConnectionListTest, ChangedFollowsEveryProviderUntilReset) {
  Fixture f;
  int changes = 0;
  Subscription sub = f.list.SubscribeChanged([&] { ++changes; });
  f.hue->Change();
  f.ha->Change();
  // One change from each provider gives two calls of the same handler.
  EXPECT_EQ(changes, 2);
  sub.Reset();
  f.ha->Change();
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace lumora::core
