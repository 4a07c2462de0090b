#include "engine/base/runtime/event.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumora::core
