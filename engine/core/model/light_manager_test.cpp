/*
 * Exercises LightManager through its public calls: what the list holds after a change, what
 * subscribers are told, and how both behave with re-entrant subscribers and several threads. The
 * fixture records diagnostic lines and changes in plain vectors, which works because its tests use
 * one thread and the outermost Add, AddRange or Remove delivers before it returns. The delivery
 * and concurrency tests build their own manager with a silent sink, and put a mutex around their
 * logs where more than one thread touches them. Lights are FakeLight objects told apart by id.
 */
#include "engine/core/model/light_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "testing/fake_lights.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::FakeLight;

// Asks each light for its id in list order, so one comparison checks both membership and order.
// The ids are copies, so a result can be held against a later reading of the same list.
std::vector<std::string> IdsOf(const LightList& lights) {
  std::vector<std::string> ids;
  for (const auto& l : lights) ids.push_back(l->Id());
  return ids;
}

// Member order matters here: both vectors exist before the manager and the subscription that write
// to them, and the subscription, declared last, is destroyed first.
class LightManagerTest : public ::testing::Test {
 protected:
  // The sink receives a view, so emplace_back copies the text into a string of its own that stays
  // valid after the call.
  LightManagerTest()
      : manager_([this](std::string_view line) { trace_.emplace_back(line); }),
        subscription_(manager_.LightsChanged().Subscribe(
            [this](const LightListChange& c) { changes_.push_back(c); })) {}

  std::vector<std::string> trace_;
  // Each entry shares ownership of its light, so a removed light can still be asked for its id.
  // Tests clear the vector after their setup so that the counts cover only the call under test.
  std::vector<LightListChange> changes_;
  LightManager manager_;
  Subscription subscription_;
};

TEST_F(LightManagerTest, AddingAnIdTwiceKeepsTheFirstAndNotifiesOnce) {
  auto first = std::make_shared<FakeLight>("desk");
  manager_.Add(first);
  manager_.Add(std::make_shared<FakeLight>("desk"));

  ASSERT_EQ(manager_.Snapshot()->size(), 1u);
  // Compares pointers, not ids: the second "desk" is another object and must not replace the one
  // already listed.
  EXPECT_EQ(manager_.Snapshot()->front(), first);
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].kind, LightListChange::Kind::Added);
  EXPECT_EQ(changes_[0].index, 0u);
  EXPECT_EQ(changes_[0].light, first);
}

TEST_F(LightManagerTest, AddRangeAnnouncesEachNewLightInOrderAndMarksTheLastAsTheBatchEnd) {
  manager_.Add(std::make_shared<FakeLight>("present"));
  changes_.clear();
  std::vector<std::size_t> sizes_seen;
  auto watch = manager_.LightsChanged().Subscribe(
      [&](const LightListChange&) { sizes_seen.push_back(manager_.Snapshot()->size()); });

  // Three of these five are new: "present" is already listed, and the second "a" repeats one from
  // the same batch. Duplicates are therefore judged against the batch as well as the list.
  manager_.AddRange({std::make_shared<FakeLight>("a"), std::make_shared<FakeLight>("present"),
                     std::make_shared<FakeLight>("b"), std::make_shared<FakeLight>("a"),
                     std::make_shared<FakeLight>("c")});

  EXPECT_EQ(IdsOf(*manager_.Snapshot()), (std::vector<std::string>{"present", "a", "b", "c"}));
  ASSERT_EQ(changes_.size(), 3u);
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    EXPECT_EQ(changes_[i].kind, LightListChange::Kind::Added);
    // "present" holds index 0, so changes 0, 1 and 2 belong to list indexes 1, 2 and 3; batch_end
    // is expected to be false, false, true.
    EXPECT_EQ(changes_[i].index, i + 1);
    EXPECT_EQ(changes_[i].light, (*manager_.Snapshot())[i + 1]);
    EXPECT_EQ(changes_[i].batch_end, i + 1 == changes_.size()) << i;
  }
  // The whole batch is published before its first change is delivered.
  EXPECT_EQ(sizes_seen, (std::vector<std::size_t>{4, 4, 4}));
}

TEST_F(LightManagerTest, AddRangeOfPresentLightsOrNoneAnnouncesNothing) {
  manager_.Add(std::make_shared<FakeLight>("a"));
  changes_.clear();
  // A range that adds nothing has no last change to carry batch_end, so followers hear nothing at
  // all.
  manager_.AddRange({});
  manager_.AddRange({std::make_shared<FakeLight>("a")});
  EXPECT_TRUE(changes_.empty());
  // The null comes after a valid new light, yet "b" must not get in either: a range that fails
  // leaves the list as it was.
  EXPECT_THROW(manager_.AddRange({std::make_shared<FakeLight>("b"), nullptr}), ArgumentNullError);
  EXPECT_EQ(IdsOf(*manager_.Snapshot()), (std::vector<std::string>{"a"}));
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
  // The index is the place "b" had before the removal; in the new list, index 1 already belongs to
  // "c".
  EXPECT_EQ(changes_[0].index, 1u);
  EXPECT_EQ(changes_[0].light->Id(), "b");

  // Adding a removed id again is a plain append: "b" goes to the end at index 2 and does not get
  // its former index 1 back.
  manager_.Add(std::make_shared<FakeLight>("b"));
  EXPECT_EQ(IdsOf(*manager_.Snapshot()), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(changes_.back().index, 2u);
}

TEST_F(LightManagerTest, RemovingAnAbsentIdChangesNothing) {
  manager_.Add(std::make_shared<FakeLight>("a"));
  // Keeping the old list alive means equal pointers below can only mean that no new snapshot was
  // published; a freed list's address could otherwise be used again.
  const auto before = manager_.Snapshot();
  changes_.clear();
  manager_.Remove("zzz");
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(manager_.Snapshot(), before);
}

TEST_F(LightManagerTest, NullLightIsAnArgumentError) {
  // Written as try and catch because the parameter name carried by the exception is checked, not
  // just its type.
  try {
    manager_.Add(nullptr);
    FAIL() << "no error";
  } catch (const ArgumentNullError& e) {
    EXPECT_EQ(e.ParamName(), "light");
  }
  EXPECT_TRUE(changes_.empty());
}

TEST_F(LightManagerTest, WarnsAboutIdsThatAreNotKeySafeButStillAddsThem) {
  // Both ids consist of the same harmless character, so only the length differs: 128 passes
  // without a line, 129 draws the warning.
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
    // Text passed to Write is put in front of the line, so the check does not depend on whether a
    // message arrives in one call or in pieces.
    void WriteLine(std::string_view text) override { lines.push_back(pending + std::string(text)); }
    std::string pending;
    std::vector<std::string> lines;
  };
  auto listener = std::make_shared<Listener>();
  Trace::AddListener(listener);
  // No sink is given, so the warning takes the default route. The listener must already be
  // registered, since the line is issued during Add.
  LightManager manager;
  manager.Add(std::make_shared<FakeLight>("not safe"));
  // Taken off before the assertions: a failing ASSERT returns from the test and would leave the
  // listener registered for later ones.
  Trace::RemoveListener(listener);
  ASSERT_EQ(listener->lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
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
  // Adding "a" shows size 1 and adding "transient" shows 2. The nested Remove shrinks the list at
  // once but only queues its change, whose delivery then reads 1.
  EXPECT_EQ(seen_sizes, (std::vector<std::size_t>{1, 2, 1}));
  EXPECT_EQ(IdsOf(*manager_.Snapshot()), std::vector<std::string>{"a"});
}

// The change as a subscriber saw it: "+id@index" or "-id@index".
std::string Describe(const LightListChange& c) {
  return (c.kind == LightListChange::Kind::Added ? "+" : "-") + c.light->Id() + "@" +
         std::to_string(c.index);
}

TEST(LightManagerDeliveryTest, ABlockedSubscriberDoesNotHoldUpAnotherThreadsAdd) {
  LightManager manager([](std::string_view) {});
  std::latch entered(1);
  std::latch release(1);
  std::mutex mu;
  std::vector<std::string> delivered;
  auto blocking = manager.LightsChanged().Subscribe([&](const LightListChange& c) {
    {
      std::lock_guard lock(mu);
      delivered.push_back(Describe(c));
    }
    if (c.light->Id() == "blocker") {
      entered.count_down();
      release.wait();
    }
  });
  std::thread first([&] { manager.Add(std::make_shared<FakeLight>("blocker")); });
  // From here on a delivery is known to be in progress on the first thread. Without this wait the
  // second Add might find none and deliver its own change, and the test would prove nothing.
  entered.wait();

  auto second =
      std::async(std::launch::async, [&] { manager.Add(std::make_shared<FakeLight>("other")); });
  // The outcome is stored and checked only after the join: leaving the test here through a failed
  // ASSERT would destroy a joinable thread, which terminates the program. The time limit keeps a
  // blocked Add from hanging the test at this point.
  const bool returned = second.wait_for(5s) == std::future_status::ready;
  const std::vector<std::string> ids = IdsOf(*manager.Snapshot());
  std::vector<std::string> while_blocked;
  {
    // The delivering thread writes this vector under the same mutex, so the copy is taken under it
    // too.
    std::lock_guard lock(mu);
    while_blocked = delivered;
  }
  release.count_down();
  first.join();
  second.get();

  EXPECT_TRUE(returned) << "Add waited for another thread's subscriber";
  EXPECT_EQ(ids, (std::vector<std::string>{"blocker", "other"})) << "the list shows it at once";
  EXPECT_EQ(while_blocked, std::vector<std::string>{"+blocker@0"});
  // Both threads have ended by now, so the vector is read without the lock. "other" was delivered
  // by the first thread, which drained the queue after its subscriber was released.
  EXPECT_EQ(delivered, (std::vector<std::string>{"+blocker@0", "+other@1"}))
      << "the queued change follows once the blocked delivery ends";
}

TEST(LightManagerDeliveryTest, ChangesMadeInsideASubscriberFollowTheCurrentOneInOrder) {
  LightManager manager([](std::string_view) {});
  std::vector<std::string> log;
  std::vector<std::size_t> sizes;
  auto reacting = manager.LightsChanged().Subscribe([&](const LightListChange& c) {
    // The leading digit names the subscriber, so the log shows whether a change reached both
    // before the next one began.
    log.push_back("1" + Describe(c));
    if (c.kind != LightListChange::Kind::Added) return;
    if (c.light->Id() == "a") {
      manager.Add(std::make_shared<FakeLight>("b"));
      manager.Add(std::make_shared<FakeLight>("c"));
      // Lands in the log before "2+a@0", which shows that the nested Adds returned without
      // delivering anything themselves.
      log.push_back("adds returned");
    } else if (c.light->Id() == "b") {
      // "+c" is already queued at this point, so "-a" follows it. "+c" still reports index 2, its
      // place when it was added, although the list has become b, c by then.
      manager.Remove("a");
    }
  });
  auto watching = manager.LightsChanged().Subscribe([&](const LightListChange& c) {
    log.push_back("2" + Describe(c));
    sizes.push_back(manager.Lights()->size());
  });

  manager.Add(std::make_shared<FakeLight>("a"));

  EXPECT_EQ(log, (std::vector<std::string>{"1+a@0", "adds returned", "2+a@0", "1+b@1", "2+b@1",
                                           "1+c@2", "2+c@2", "1-a@0", "2-a@0"}));
  // Only the second subscriber records sizes. When "+a" reaches it, b and c are listed too, giving
  // 3; during "+b" the first subscriber has just removed "a", so that and the two later deliveries
  // read 2.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 2, 2, 2}))
      << "the list already shows the queued changes";
  EXPECT_EQ(IdsOf(*manager.Snapshot()), (std::vector<std::string>{"b", "c"}));
}

TEST(LightManagerDeliveryTest, AFailingSubscriberStallsNoLaterChange) {
  LightManager manager([](std::string_view) {});
  std::vector<std::string> log;
  auto failing = manager.LightsChanged().Subscribe([&](const LightListChange& c) {
    log.push_back(Describe(c));
    if (c.light->Id() == "a") {
      // Queued behind the change whose delivery is about to fail; it must still be delivered
      // before the outer Add throws.
      manager.Add(std::make_shared<FakeLight>("b"));
      throw std::runtime_error("subscriber failed");
    }
  });
  EXPECT_THROW(manager.Add(std::make_shared<FakeLight>("a")), std::runtime_error);
  // Shows that the failure did not leave a delivery marked as running: in that case this Add would
  // only queue its change and "+c@2" would be absent.
  manager.Add(std::make_shared<FakeLight>("c"));
  EXPECT_EQ(log, (std::vector<std::string>{"+a@0", "+b@1", "+c@2"}));
}

// Several threads add and remove their own lights at once: every change reaches every subscriber
// exactly once, deliveries never overlap, both subscribers see one order, and replaying that order
// from an empty list gives each change's index and the final list.
TEST(LightManagerConcurrencyTest, ConcurrentChangesAreDeliveredOnceInOneOrder) {
  LightManager manager([](std::string_view) {});
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  struct Seen {
    LightListChange::Kind kind;
    std::string id;
    std::size_t index;
    bool operator==(const Seen&) const = default;
  };
  std::mutex mu;
  std::vector<Seen> first_log, second_log;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto first = manager.LightsChanged().Subscribe([&](const LightListChange& c) {
    // fetch_add returns the count before the increment, so anything but 0 means another delivery
    // is inside this callback.
    if (inside.fetch_add(1) != 0) overlapped = true;
    {
      std::lock_guard lock(mu);
      first_log.push_back({c.kind, c.light->Id(), c.index});
    }
    // Gives other threads a chance to run while the counter is raised, which makes an overlap more
    // likely to show.
    std::this_thread::yield();
    inside.fetch_sub(1);
  });
  auto second = manager.LightsChanged().Subscribe([&](const LightListChange& c) {
    std::lock_guard lock(mu);
    second_log.push_back({c.kind, c.light->Id(), c.index});
  });

  auto id_of = [](int t, int i) { return "t" + std::to_string(t) + "-" + std::to_string(i); };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        manager.Add(std::make_shared<FakeLight>(id_of(t, i)));
        // On odd rounds a thread removes what it added the round before: thread 0 adds t0-0 and
        // t0-1, then removes t0-0. Each thread touches only its own ids, so each Add and Remove
        // makes a real change.
        if (i % 2 == 1) manager.Remove(id_of(t, i - 1));
      }
    });
  }
  // Joining waits for the deliveries too: a queued change is drained by the delivering thread
  // before its own call returns. After this the logs need no lock.
  for (auto& thread : threads) thread.join();

  EXPECT_FALSE(overlapped) << "two deliveries ran at once";
  EXPECT_EQ(first_log, second_log) << "the subscribers saw different orders";
  // 4 threads times 300 rounds give 1200 adds, and every second round adds a removal, 600 more:
  // 1800 changes.
  ASSERT_EQ(first_log.size(), static_cast<std::size_t>(kThreads * kRounds * 3 / 2));

  std::map<std::string, int> adds, removes;
  std::vector<std::string> replay;
  std::map<int, int> next_round;  // per thread, the round of its next expected add
  for (const Seen& s : first_log) {
    if (s.kind == LightListChange::Kind::Added) {
      ++adds[s.id];
      // An add appends, so its index must equal the length of the replayed list before it.
      EXPECT_EQ(s.index, replay.size()) << s.id;
      replay.push_back(s.id);
      // Reads the single digit after "t", which is enough while kThreads is at most 10.
      const int t = s.id[1] - '0';
      EXPECT_EQ(s.id, id_of(t, next_round[t]++)) << "a thread's adds out of its order";
    } else {
      ++removes[s.id];
      // A fatal check, because the next lines index and erase at this position.
      ASSERT_LT(s.index, replay.size()) << s.id;
      EXPECT_EQ(replay[s.index], s.id);
      replay.erase(replay.begin() + static_cast<std::ptrdiff_t>(s.index));
    }
  }
  // The map sizes count distinct ids; with the checks below that each count is 1, they rule out
  // both lost and repeated changes.
  EXPECT_EQ(adds.size(), static_cast<std::size_t>(kThreads * kRounds));
  EXPECT_EQ(removes.size(), static_cast<std::size_t>(kThreads * kRounds / 2));
  EXPECT_TRUE(std::all_of(adds.begin(), adds.end(), [](const auto& e) { return e.second == 1; }));
  EXPECT_TRUE(
      std::all_of(removes.begin(), removes.end(), [](const auto& e) { return e.second == 1; }));
  EXPECT_EQ(replay, IdsOf(*manager.Snapshot()));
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
      // Only seven ids are in use, so many Adds meet one that is present and change nothing, while
      // removals make room for others. At i = 3 the id "l0" is removed; at i = 0 the removal of
      // "l4" finds nothing.
      const std::string id = "l" + std::to_string(i % 7);
      manager.Add(std::make_shared<FakeLight>(id));
      if (i % 3 == 0) manager.Remove("l" + std::to_string((i + 4) % 7));
    }
    done = true;
  });

  int checks = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Runs until the writer is done but makes at least one check even if the writer finishes first;
  // the deadline bounds the loop.
  while ((!done || checks == 0) && std::chrono::steady_clock::now() < deadline) {
    const auto held = manager.Snapshot();
    const std::vector<std::string> first_read = IdsOf(*held);
    ASSERT_FALSE(first_read.empty());
    // "fixed" is added before the writer starts and is not removed, so it must lead every
    // snapshot.
    ASSERT_EQ(first_read.front(), "fixed");
    for (std::size_t i = 0; i < first_read.size(); ++i) {
      for (std::size_t j = i + 1; j < first_read.size(); ++j) {
        ASSERT_NE(first_read[i], first_read[j]) << "duplicate id in one snapshot";
      }
    }
    std::this_thread::yield();
    // Reads the same held list again after the writer had a chance to run.
    ASSERT_EQ(IdsOf(*held), first_read) << "the held snapshot changed";
    ++checks;
  }
  writer.join();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace lumora::core
