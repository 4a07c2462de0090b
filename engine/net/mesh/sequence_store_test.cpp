/*
 * Drives the sequence store by hand through two executors, so the moment at which the disk answers
 * is chosen by the test. The fixture's Next and Dispose alternate both executors, while tests
 * about waiting drain io alone. Marks are read straight from the in-memory settings, which shows
 * what a restart would find.
 */
#include "engine/net/mesh/sequence_store.h"

#include <gtest/gtest.h>

#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"

namespace lumora::mesh {
namespace {

// Settings whose writes can be made to fail, as a full or vanished disk would.
class FlakySettings final : public core::ISettingsService {
 public:
  std::optional<std::string> GetText(std::string_view key) override { return inner.GetText(key); }
  void SetText(std::string_view key, std::string_view text) override {
    // Throws before the inner store is touched, so a failed write leaves the old mark.
    if (fail) throw std::runtime_error("disk full");
    inner.SetText(key, text);
  }
  void Delete(std::string_view key) override { inner.Delete(key); }
  void Flush() override {
    if (fail) throw std::runtime_error("disk full");
    // Counts successful flushes only.
    ++flushes;
  }
  void ReportUnconvertible(std::string_view key, std::string_view text, std::string_view type,
                           std::string_view reason) override {
    inner.ReportUnconvertible(key, text, type, reason);
  }
  testing::InMemorySettingsService inner;
  bool fail = false;
  int flushes = 0;
};

// The store's own work runs on `io`, its disk work on `disk`: a test that drains only `io` sees
// what happens while the disk has not answered yet.
struct StoreFixture : ::testing::Test {
  testing::TestExecutor io;
  testing::TestExecutor disk;
  FlakySettings settings;

  std::unique_ptr<SettingsSequenceStore> Make(int reserve, std::string prefix = "amaran.seq.") {
    return std::make_unique<SettingsSequenceStore>(settings, std::move(prefix), reserve, io.Get(),
                                                   disk.Get());
  }
  // Next with the disk keeping up.
  std::uint32_t Next(SettingsSequenceStore& store, const std::string& key) {
    auto outcome = io.Start(store.Next(key));
    // A call may hop between the executors several times: load, write, then resume. The bound
    // makes a stuck call end the loop instead of hanging the test.
    for (int i = 0; i < 10 && !outcome.Done(); ++i) {
      io.RunUntilIdle();
      disk.RunUntilIdle();
    }
    // Lets the store take note of a mark the disk has just finished writing.
    io.RunUntilIdle();
    return outcome.Value();
  }
  std::string Stored(const std::string& key) {
    return settings.inner.GetText(key).value_or("absent");
  }
  void Dispose(SettingsSequenceStore& store) {
    auto done = io.Start(store.DisposeAsync());
    // Disposal waits for writes in flight, so the disk has to be run as well.
    for (int i = 0; i < 10 && !done.Done(); ++i) {
      io.RunUntilIdle();
      disk.RunUntilIdle();
    }
  }
};

TEST_F(StoreFixture, CountsFromTheStoredMarkAndReservesAhead) {
  auto store = Make(64);
  EXPECT_EQ(Next(*store, "a"), 0u);
  // The first number had to wait for a mark, and that mark covers the whole block from 0 to 63.
  EXPECT_EQ(Stored("amaran.seq.a"), "64");
  for (std::uint32_t i = 1; i < 31; ++i) EXPECT_EQ(Next(*store, "a"), i);
  EXPECT_EQ(Stored("amaran.seq.a"), "64");
  EXPECT_EQ(Next(*store, "a"), 31u);  // half the block used: the next one is reserved
  EXPECT_EQ(Stored("amaran.seq.a"), "128");
  for (std::uint32_t i = 32; i < 200; ++i) EXPECT_EQ(Next(*store, "a"), i);

  // An existing mark is where counting resumes: 500 is handed out after 564 has been stored.
  settings.inner.SetText("amaran.seq.b", "500");
  EXPECT_EQ(Next(*store, "b"), 500u);
  EXPECT_EQ(Stored("amaran.seq.b"), "564");
  EXPECT_EQ(Next(*store, "a"), 200u);  // keys count apart
  Dispose(*store);

  auto fresh = Make(64);
  const std::uint32_t mark = static_cast<std::uint32_t>(std::stoul(Stored("amaran.seq.a")));
  EXPECT_GE(mark, 200u);
  // The mark stands at 256 by now, so the new store skips the unused 201 to 255 rather than risk
  // repeating a number.
  EXPECT_EQ(Next(*fresh, "a"), mark);
  Dispose(*fresh);
}

TEST_F(StoreFixture, ASteadyStreamNeverWaitsForTheDiskButNothingOutrunsTheMark) {
  auto store = Make(64);
  EXPECT_EQ(Next(*store, "k"), 0u);
  for (std::uint32_t i = 1; i < 300; ++i) {
    auto n = io.Start(store->Next("k"));
    // Draining io alone proves that the number came from memory, without help from the disk.
    io.RunUntilIdle();
    ASSERT_TRUE(n.Done()) << "number " << i << " waited for the disk";
    EXPECT_EQ(n.Value(), i);
    // The stored mark must be above the number at the moment it is handed out, or a crash could
    // lead to reuse.
    EXPECT_LT(n.Value(), std::stoul(Stored("amaran.seq.k")));
    disk.RunUntilIdle();  // the disk keeps up between sends
    io.RunUntilIdle();
  }
  EXPECT_EQ(store->Waits(), 1u);  // the very first number only
  // With the disk stuck, numbers stop at the last durable mark.
  const auto mark = static_cast<std::uint32_t>(std::stoul(Stored("amaran.seq.k")));
  std::uint32_t last = 0;
  // The disk is not run in this loop. The mark is 384 and the next number 300, so 84 calls succeed
  // and the following one hangs, well within 200 rounds.
  for (int i = 0; i < 200; ++i) {
    auto n = io.Start(store->Next("k"));
    io.RunUntilIdle();
    if (!n.Done()) break;
    last = n.Value();
  }
  EXPECT_EQ(last, mark - 1);
  Dispose(*store);
}

TEST_F(StoreFixture, AReserveBelowTwoWritesForEveryNumber) {
  for (int reserve : {0, 1}) {
    settings.flushes = 0;
    // A prefix per round keeps the second store from resuming at the first one's mark.
    auto store = Make(reserve, "r" + std::to_string(reserve) + ".");
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Next(*store, "x"), i);
    // Blocks of one number need a write each, and the last call already reserves ahead, so the
    // count may exceed five.
    EXPECT_GE(settings.flushes, 5);
    Dispose(*store);
  }
}

TEST_F(StoreFixture, NeverHandsOutMoreThanTwentyFourBits) {
  struct Case {
    const char* stored;
    std::vector<std::uint32_t> numbers;
  };
  // 16777216 is the limit 0x1000000. A mark of 16777214 leaves two numbers, one of 16777215 leaves
  // one, and from the limit on there are none.
  const Case cases[] = {
      {"16777214", {0xFFFFFE, 0xFFFFFF}},
      {"16777215", {0xFFFFFF}},
      {"16777216", {}},
      {"16777300", {}},  // a mark an older store let run past the limit
  };
  for (const Case& c : cases) {
    settings.inner.SetText("amaran.seq.w", c.stored);
    auto store = Make(64);
    for (std::uint32_t want : c.numbers) EXPECT_EQ(Next(*store, "w"), want) << c.stored;
    // A mark already past the limit is left as it was, so the larger of the two values is the
    // bound.
    EXPECT_LE(std::stoul(Stored("amaran.seq.w")), std::max(std::stoul(c.stored), 0x1000000ul));
    auto after = io.Start(store->Next("w"));
    for (int i = 0; i < 3; ++i) {
      io.RunUntilIdle();
      disk.RunUntilIdle();
    }
    io.RunUntilIdle();
    ASSERT_TRUE(after.Failed()) << c.stored;
    try {
      // An exception of another type is not caught here and fails the test.
      std::rethrow_exception(after.Error());
    } catch (const SequenceExhaustedError& e) {
      EXPECT_STREQ(e.what(), "This light has used up its mesh sequence numbers. Pair it again.");
    }
    Dispose(*store);
  }
}

TEST_F(StoreFixture, AFailedWriteReachesTheCallerAndTheNextCallTriesAgain) {
  auto store = Make(64);
  settings.fail = true;
  // Started directly, because the failure is to be inspected on the outcome and the helper would
  // ask for its value.
  auto first = io.Start(store->Next("f"));
  for (int i = 0; i < 5; ++i) {
    io.RunUntilIdle();
    disk.RunUntilIdle();
  }
  ASSERT_TRUE(first.Failed());
  EXPECT_EQ(Stored("amaran.seq.f"), "absent");
  settings.fail = false;
  // The failed call used up no number, so counting still begins at 0.
  EXPECT_EQ(Next(*store, "f"), 0u);
  EXPECT_EQ(Stored("amaran.seq.f"), "64");
  Dispose(*store);
  EXPECT_THROW(Make(64, ""), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::mesh
