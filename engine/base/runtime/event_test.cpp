#include "engine/base/runtime/event.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumora::core {
namespace {

TEST(EventTest, SubscribersRunInOrderAndMayChangeSubscriptionsWhileRaised) {
  Event<std::string> ev;
  std::vector<std::string> seen;
  Subscription later;
  Subscription a = ev.Subscribe([&](const std::string& s) {
    seen.push_back("a:" + s);
    // Re-entering the event from a handler must not deadlock: handlers run outside its lock.
    later = ev.Subscribe([&](const std::string& t) { seen.push_back("late:" + t); });
  });
  Subscription b = ev.Subscribe([&](const std::string& s) { seen.push_back("b:" + s); });
  ev.Raise("x");
  EXPECT_EQ(seen, (std::vector<std::string>{"a:x", "b:x"}));
  a.Reset();
  seen.clear();
  ev.Raise("y");
  EXPECT_EQ(seen, (std::vector<std::string>{"b:y", "late:y"}));
}

TEST(EventTest, SubscriptionMayOutliveTheEvent) {
  Subscription s;
  {
    Event<int> ev;
    s = ev.Subscribe([](int) {});
    EXPECT_EQ(ev.SubscriberCount(), 1u);
  }
  s.Reset();  // must not touch the destroyed event
  EXPECT_FALSE(s.Active());
}


// Handlers small enough to live in their slot and larger ones on the heap behave alike: called
// with the arguments in order, copied when the list changes, and their captures released once
// removed (and no raise holds them).
TEST(EventTest, HandlersOfEverySizeRunAndReleaseTheirCaptures) {
  Event<std::string, int> ev;
  std::vector<std::string> seen;
  auto small = std::make_shared<int>(1);
  auto large = std::make_shared<std::array<char, 96>>();
  std::weak_ptr<int> small_alive = small;
  std::weak_ptr<std::array<char, 96>> large_alive = large;
  std::function<void(const std::string&, const int&)> wrapped = [&](const std::string& s,
                                                                     int n) {
    seen.push_back("wrapped:" + s + std::to_string(n));
  };
  Subscription a = ev.Subscribe([&seen, keep = std::move(small)](const std::string& s, int n) {
    seen.push_back("small:" + s + std::to_string(n + *keep - 1));
  });
  Subscription b =
      ev.Subscribe([&seen, keep = std::move(large), pad = std::array<char, 64>{}](
                       const std::string& s, int n) mutable {
        pad[0] = 'x';
        seen.push_back("large:" + s + std::to_string(n) + std::string(1, pad[0]) +
                       std::to_string(keep->size()));
      });
  Subscription c = ev.Subscribe(wrapped);
  ev.Raise("x", 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"small:x7", "large:x7x96", "wrapped:x7"}));
  EXPECT_EQ(ev.SubscriberCount(), 3u);

  a.Reset();
  EXPECT_TRUE(small_alive.expired()) << "a removed handler keeps its captures";
  EXPECT_FALSE(large_alive.expired());
  b.Reset();
  EXPECT_TRUE(large_alive.expired());
  seen.clear();
  ev.Raise("y", 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"wrapped:y1"}));
  c.Reset();
  EXPECT_EQ(ev.SubscriberCount(), 0u);
  ev.Raise("z", 2);  // nobody left
  EXPECT_EQ(seen, (std::vector<std::string>{"wrapped:y1"}));
}

// A handler that removes another one, or itself, during a raise: the raise in progress still
// reaches every handler it found, and the removed handler's captures live until it has ended.
TEST(EventTest, HandlersRemovedDuringARaiseFinishItThenLetGo) {
  Event<> ev;
  std::vector<std::string> seen;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  Subscription first;
  Subscription second;
  first = ev.Subscribe([&] {
    seen.push_back("first");
    first.Reset();
    second.Reset();
    seen.push_back(alive.expired() ? "released early" : "held");
  });
  second = ev.Subscribe([&seen, keep = std::move(token)] { seen.push_back("second"); });
  ev.Raise();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "held", "second"}));
  EXPECT_TRUE(alive.expired());
  EXPECT_EQ(ev.SubscriberCount(), 0u);
}

// The owner of an event may be ended by one of its handlers: the raise goes on over the list it
// found without touching the event again.
TEST(EventTest, AHandlerMayEndTheEventDuringItsRaise) {
  auto ev = std::make_unique<Event<int>>();
  std::vector<int> seen;
  Subscription ending = ev->Subscribe([&](int n) {
    seen.push_back(n);
    ev.reset();
  });
  Subscription after = ev->Subscribe([&](int n) { seen.push_back(n + 1); });
  ev->Raise(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  ending.Reset();  // the event is gone: both must be harmless
  after.Reset();
}

TEST(EventTest, AThrowingHandlerStopsTheRaiseAndLeavesTheListIntact) {
  Event<int> ev;
  int later = 0;
  Subscription thrower = ev.Subscribe([](int n) {
    if (n < 0) throw std::runtime_error("negative");
  });
  Subscription counter = ev.Subscribe([&](int) { ++later; });
  EXPECT_THROW(ev.Raise(-1), std::runtime_error);
  EXPECT_EQ(later, 0);
  ev.Raise(1);
  EXPECT_EQ(later, 1);
}

// Raises on several threads while others subscribe and unsubscribe: every raise sees a whole
// list (a handler that stays subscribed throughout is called by each raise), and nothing is
// freed under a raise (the sanitizer builds check that).
TEST(EventTest, RaisesAndSubscriptionsOnManyThreads) {
  Event<int> ev;
  std::atomic<long> steady{0};
  std::atomic<long> passing{0};
  Subscription always = ev.Subscribe([&](int) { steady.fetch_add(1, std::memory_order_relaxed); });
  constexpr int kRaisers = 3;
  constexpr int kRaises = 2000;
  constexpr int kChurn = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kRaisers; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRaises; ++i) ev.Raise(i);
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      auto capture = std::make_shared<long>(0);
      for (int i = 0; i < kChurn; ++i) {
        // A capture that needs copying whenever the list is rebuilt.
        Subscription s = ev.Subscribe([&passing, capture](int) {
          passing.fetch_add(1 + 0 * *capture, std::memory_order_relaxed);
        });
        ev.Raise(-1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(steady.load(), long{kRaisers} * kRaises + 2L * kChurn);
  EXPECT_GE(passing.load(), 2L * kChurn);
  EXPECT_EQ(ev.SubscriberCount(), 1u);
}

// Raises on several threads while handlers come and go, one of them removing itself from inside
// a raise: once every raise is over, each removed handler's captures are let go, none kept by a
// raise that ended just as a list was replaced.
TEST(EventTest, RemovedHandlersAreLetGoOnceConcurrentRaisesEnd) {
  constexpr int kRounds = 20;
  constexpr int kRaisers = 3;
  constexpr int kRaises = 300;
  for (int round = 0; round < kRounds; ++round) {
    Event<int> ev;
    std::vector<std::weak_ptr<int>> removed;
    Subscription steady = ev.Subscribe([](int) {});
    Subscription self_removing;
    std::atomic<bool> removing{false};
    auto keep_self = std::make_shared<int>(0);
    removed.push_back(keep_self);
    self_removing = ev.Subscribe([&, keep = std::move(keep_self)](int) {
      if (!removing.exchange(true)) self_removing.Reset();
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kRaisers; ++t) {
      threads.emplace_back([&ev] {
        for (int i = 0; i < kRaises; ++i) ev.Raise(i);
      });
    }
    std::vector<std::shared_ptr<int>> churned(kRaises);
    for (auto& c : churned) c = std::make_shared<int>(0);
    for (const auto& c : churned) removed.push_back(c);
    threads.emplace_back([&ev, churned = std::move(churned)]() mutable {
      for (auto& keep : churned) Subscription s = ev.Subscribe([keep = std::move(keep)](int) {});
    });
    for (std::thread& t : threads) t.join();
    for (const std::weak_ptr<int>& w : removed) {
      ASSERT_TRUE(w.expired()) << "round " << round << ": a removed handler is still held";
    }
    EXPECT_EQ(ev.SubscriberCount(), 1u);
  }
}

// A handler may hand the end of the event to another thread, which ends it while the raise that
// called the handler is still finishing: the raise touches nothing the end freed (the sanitizer
// builds check that), and the handlers' captures go with the event.
TEST(EventTest, AnEventEndedOnAnotherThreadDuringARaise) {
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    auto ev = std::make_unique<Event<int>>();
    auto keep = std::make_shared<int>(0);
    std::weak_ptr<int> alive = keep;
    std::atomic<bool> called{false};
    Subscription s = ev->Subscribe([&called, keep = std::move(keep)](int) { called.store(true); });
    std::thread ender([&] {
      while (!called.load()) std::this_thread::yield();
      ev.reset();
    });
    Event<int>* raised = ev.get();
    raised->Raise(round);
    ender.join();
    EXPECT_TRUE(alive.expired());
    s.Reset();  // the event is gone: harmless
  }
}

// A subscription ended on one thread while its event ends on another: the count it would lower
// is the event's own, so whichever goes first, neither touches what the other freed (the
// sanitizer builds check that), and while the event lives its count follows.
TEST(EventTest, ASubscriptionEndedWhileItsEventEnds) {
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    auto ev = std::make_unique<Event<int>>();
    Subscription kept = ev->Subscribe([](int) {});
    Subscription ended = ev->Subscribe([](int) {});
    std::thread ender([&ended] { ended.Reset(); });
    if (round % 2 == 0) {
      ender.join();
      EXPECT_EQ(ev->SubscriberCount(), 1u);
      ev.reset();
    } else {
      ev.reset();
      ender.join();
    }
    kept.Reset();
    EXPECT_FALSE(ended.Active());
  }
}

}  // namespace
}  // namespace lumora::core
