/*
 * Checks what a holder returns after stores and clears, that a loaded value stays alive on its
 * own, and that replaced values die outside the lock. The last test adds reader threads to look
 * for half-replaced values.
 */
#include "engine/base/runtime/snapshot_holder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lumora::core {
namespace {

TEST(SnapshotHolderTest, LoadSeesTheLastStore) {
  struct Case {
    const char* name;
    std::vector<const char*> stores;  // nullptr stores nothing
    const char* want;                 // nullptr: empty
  };
  const Case cases[] = {
      {"never stored", {}, nullptr},
      {"one", {"a"}, "a"},
      {"replaced", {"a", "b"}, "b"},
      {"cleared", {"a", nullptr}, nullptr},
      {"cleared then stored", {"a", nullptr, "c"}, "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnapshotHolder<std::string> holder;
    for (const char* s : c.stores) {
      // A null entry stores an empty pointer, which has the same effect as Reset.
      holder.Store(s ? std::make_shared<const std::string>(s) : nullptr);
    }
    auto got = holder.Load();
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(SnapshotHolderTest, ALoadedValueOutlivesItsReplacement) {
  SnapshotHolder<std::string> holder(std::make_shared<const std::string>("old"));
  // This copy is a second owner, so the store below drops the holder's share without destroying
  // the string.
  auto kept = holder.Load();
  holder.Store(std::make_shared<const std::string>("new"));
  EXPECT_EQ(*kept, "old");
  EXPECT_EQ(*holder.Load(), "new");
}

// The replaced value's destructor may read the holder; destroying it under the lock would
// deadlock here.
struct ReadsHolderWhenDestroyed {
  SnapshotHolder<ReadsHolderWhenDestroyed>* holder;
  bool* saw_successor;
  ~ReadsHolderWhenDestroyed() { *saw_successor = holder->Load() != nullptr; }
};

TEST(SnapshotHolderTest, TheReplacedValueIsDestroyedOutsideTheLock) {
  SnapshotHolder<ReadsHolderWhenDestroyed> holder;
  bool first_saw = false;
  bool second_saw = true;
  holder.Store(std::make_shared<const ReadsHolderWhenDestroyed>(
      ReadsHolderWhenDestroyed{&holder, &first_saw}));
  // The second value is swapped in before the first loses its last owner, so the first one's
  // destructor already finds a successor.
  holder.Store(std::make_shared<const ReadsHolderWhenDestroyed>(
      ReadsHolderWhenDestroyed{&holder, &second_saw}));
  EXPECT_TRUE(first_saw);
  // Null is swapped in before the second value dies. Its destructor therefore loads null and turns
  // the flag, true until now, to false.
  holder.Reset();
  EXPECT_FALSE(second_saw);
}

TEST(SnapshotHolderTest, ReadersSeeWholeValuesWhileAWriterReplacesThem) {
  struct Pair {
    int a;
    int b;
  };
  SnapshotHolder<Pair> holder(std::make_shared<const Pair>(Pair{0, 0}));
  std::atomic<bool> torn{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // The reader's own share keeps the pair alive while both fields are compared, even if the
        // writer replaces it in between.
        auto p = holder.Load();
        if (p->a != p->b) torn = true;
      }
    });
  }
  // Both fields of a stored pair are equal, so a reader that finds them different has seen a mix
  // of two values.
  for (int i = 1; i <= 2000; ++i) holder.Store(std::make_shared<const Pair>(Pair{i, i}));
  for (auto& t : readers) t.join();
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(holder.Load()->a, 2000);
}

}  // namespace
}  // namespace lumora::core
