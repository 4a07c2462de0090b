#include "engine/core/model/light_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "testing/fake_lights.h"

namespace lumora::core {
namespace {

using testing::FakeLight;

std::vector<std::string> IdsOf(const LightList& lights) {
  std::vector<std::string> ids;
  for (const auto& l : lights) ids.push_back(l->Id());
  return ids;
}

class LightManagerTest : public ::testing::Test {
 protected:
  LightManagerTest()
      : manager_([this](std::string_view line) { trace_.emplace_back(line); }),
        subscription_(manager_.LightsChanged().Subscribe(
            [this](const LightListChange& c) { changes_.push_back(c); })) {}

  std::vector<std::string> trace_;
  std::vector<LightListChange> changes_;
  LightManager manager_;
  Subscription subscription_;
};

TEST_F(LightManagerTest, AddingAnIdTwiceKeepsTheFirstAndNotifiesOnce) {
  auto first = std::make_shared<FakeLight>("desk");
  manager_.Add(first);
  manager_.Add(std::make_shared<FakeLight>("desk"));

  ASSERT_EQ(manager_.Snapshot()->size(), 1u);
  EXPECT_EQ(manager_.Snapshot()->front(), first);
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].kind, LightListChange::Kind::Added);
  EXPECT_EQ(changes_[0].index, 0u);
  EXPECT_EQ(changes_[0].light, first);
}

TEST_F(LightManagerTest, IdsAreComparedOrdinally) {
  manager_.Add(std::make_shared<FakeLight>("Desk"));
  manager_.Add(std::make_shared<FakeLight>("desk"));
  EXPECT_EQ(IdsOf(*manager_.Snapshot()), (std::vector<std::string>{"Desk", "desk"}));
}

TEST_F(LightManagerTest, RemoveTellsTheIndexAndKeepsTheOrder) {
  for (const char* id : {"a", "b", "c"}) manager_.Add(std::make_shared<FakeLight>(id));
  changes_.clear();

  manager_.Remove("b");
  EXPECT_EQ(IdsOf(*manager_.Snapshot()), (std::vector<std::string>{"a", "c"}));
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].kind, LightListChange::Kind::Removed);
  EXPECT_EQ(changes_[0].index, 1u);
  EXPECT_EQ(changes_[0].light->Id(), "b");

  manager_.Add(std::make_shared<FakeLight>("b"));
  EXPECT_EQ(IdsOf(*manager_.Snapshot()), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(changes_.back().index, 2u);
}

TEST_F(LightManagerTest, RemovingAnAbsentIdChangesNothing) {
  manager_.Add(std::make_shared<FakeLight>("a"));
  const auto before = manager_.Snapshot();
  changes_.clear();
  manager_.Remove("zzz");
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(manager_.Snapshot(), before);
}

TEST_F(LightManagerTest, NullLightIsAnArgumentError) {
  try {
    manager_.Add(nullptr);
    FAIL() << "no error";
  } catch (const ArgumentNullError& e) {
    EXPECT_EQ(e.ParamName(), "light");
  }
  EXPECT_TRUE(changes_.empty());
}

TEST_F(LightManagerTest, WarnsAboutIdsThatAreNotKeySafeButStillAddsThem) {
  const std::string id128(128, 'k');
  const std::string id129(129, 'k');
  manager_.Add(std::make_shared<FakeLight>(id128));
  EXPECT_TRUE(trace_.empty());

  manager_.Add(std::make_shared<FakeLight>(id129));
  ASSERT_EQ(trace_.size(), 1u);
  EXPECT_EQ(trace_[0], "[lights] WARNING: light Id '" + id129 +
                           "' is not settings-key-safe; per-light settings persistence will fail "
                           "for it. Mint it via LightId.Safe.");
  EXPECT_EQ(manager_.Snapshot()->size(), 2u);
}

TEST(LightManagerTraceTest, WarningGoesToTheTraceChannelByDefault) {
  struct Listener : ITraceListener {
    void Write(std::string_view text) override { pending += text; }
    void WriteLine(std::string_view text) override { lines.push_back(pending + std::string(text)); }
    std::string pending;
    std::vector<std::string> lines;
  };
  auto listener = std::make_shared<Listener>();
  Trace::AddListener(listener);
  LightManager manager;
  manager.Add(std::make_shared<FakeLight>("not safe"));
  Trace::RemoveListener(listener);
  ASSERT_EQ(listener->lines.size(), 1u);
  EXPECT_EQ(listener->lines[0].rfind("[lights] WARNING: light Id 'not safe' is not", 0), 0u);
}

TEST_F(LightManagerTest, SubscriberSeesTheChangedListAndMayChangeItAgain) {
  std::vector<std::size_t> seen_sizes;
  auto reentrant = manager_.LightsChanged().Subscribe([&](const LightListChange& c) {
    seen_sizes.push_back(manager_.Lights()->size());
    // A subscriber that reacts by removing on the same thread must not deadlock.
    if (c.kind == LightListChange::Kind::Added && c.light->Id() == "transient") {
      manager_.Remove("transient");
    }
  });
  manager_.Add(std::make_shared<FakeLight>("a"));
  manager_.Add(std::make_shared<FakeLight>("transient"));
  EXPECT_EQ(seen_sizes, (std::vector<std::size_t>{1, 2, 1}));
  EXPECT_EQ(IdsOf(*manager_.Snapshot()), std::vector<std::string>{"a"});
}

// Each reader holds a snapshot while another thread adds and removes: the snapshot it holds must
// never change under it, and every snapshot it reads must be a whole list (only ids that were
// added, no duplicate).
TEST(LightManagerConcurrencyTest, ASnapshotNeverChangesUnderItsReader) {
  LightManager manager([](std::string_view) {});
  manager.Add(std::make_shared<FakeLight>("fixed"));
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};

  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string id = "l" + std::to_string(i % 7);
      manager.Add(std::make_shared<FakeLight>(id));
      if (i % 3 == 0) manager.Remove("l" + std::to_string((i + 4) % 7));
    }
    done = true;
  });

  int checks = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!done || checks == 0) && std::chrono::steady_clock::now() < deadline) {
    const auto held = manager.Snapshot();
    const std::vector<std::string> first_read = IdsOf(*held);
    ASSERT_FALSE(first_read.empty());
    ASSERT_EQ(first_read.front(), "fixed");
    for (std::size_t i = 0; i < first_read.size(); ++i) {
      for (std::size_t j = i + 1; j < first_read.size(); ++j) {
        ASSERT_NE(first_read[i], first_read[j]) << "duplicate id in one snapshot";
      }
    }
    std::this_thread::yield();
    ASSERT_EQ(IdsOf(*held), first_read) << "the held snapshot changed";
    ++checks;
  }
  writer.join();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace lumora::core
