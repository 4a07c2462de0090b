// Usage counting: merging of continuous gestures on virtual time, saturation and "lastUsed", and
// the settings writes that leave the recording thread and merge.
#include "engine/core/model/light_usage.h"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/in_memory_settings.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::InMemorySettingsService;
using testing::VirtualClock;

// No thread runs the writer context, so a queued settings write waits until RunWrites polls it or
// Flush does its work on the test's thread. That lets a test look at the counters before and after
// the write.
struct LightUsageTest : ::testing::Test {
  // Runs the settings writes queued so far on the test's thread; answers how many ran.
  std::size_t RunWrites() {
    // A poll that runs out of work leaves the io_context stopped, and a stopped context runs
    // nothing. Without the restart a second RunWrites would answer 0 even with a write queued.
    writer.restart();
    return writer.poll();
  }

  // usage is declared last because it is built from the other three and keeps the clock by
  // reference; members are destroyed in reverse order, so the clock and the writer outlive it.
  std::shared_ptr<InMemorySettingsService> store = std::make_shared<InMemorySettingsService>();
  VirtualClock clock;
  boost::asio::io_context writer;
  LightUsage usage{store, clock, writer.get_executor()};
};

TEST_F(LightUsageTest, ContinuousRecordsMergeOnlyWithinTheWindowFromTheSameControl) {
  struct Case {
    const char* name;
    LightUsageChange change;
    // Virtual time between the two records of a case.
    Duration gap;
    bool continuous;
    // Control of the second record only; the first one comes from "slider" in every case, so
    // nullopt here means that the control differs.
    std::optional<std::string> second_control;
    std::int64_t expected;
  };
  // The window is inclusive: a gap of exactly 750 ms still merges and leaves 1, while 800 ms
  // counts again and gives 2. The other rows stay inside the window and change one condition each,
  // so the gap cannot be what makes them count twice.
  const std::vector<Case> cases{
      {"500 ms apart", LightUsageChange::Brightness, 500ms, true, "slider", 1},
      {"at the window's edge", LightUsageChange::Brightness, 750ms, true, "slider", 1},
      {"800 ms apart", LightUsageChange::Brightness, 800ms, true, "slider", 2},
      {"another control", LightUsageChange::Brightness, 500ms, true, "wheel", 2},
      {"no control then a control", LightUsageChange::Brightness, 500ms, true, std::nullopt, 2},
      {"not continuous", LightUsageChange::Brightness, 500ms, false, "slider", 2},
      {"power on never merges", LightUsageChange::PowerOn, 100ms, true, "slider", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh id per case starts from zero counters and has no earlier gesture to merge with.
    const std::string id = "light" + std::to_string(n++);
    usage.Record(id, c.change, c.continuous, "slider");
    clock.Advance(c.gap);
    usage.Record(id, c.change, c.continuous, c.second_control);
    const LightUsageSnapshot s = usage.Read(id);
    // Only these two kinds occur in the table; a row with another kind would need its own counter
    // chosen here.
    const std::int64_t counted =
        c.change == LightUsageChange::PowerOn ? s.PowerOnCount : s.BrightnessCount;
    EXPECT_EQ(counted, c.expected) << c.name;
  }
}

TEST_F(LightUsageTest, ASteadyDragCountsOnceAndAPauseStartsAnotherCount) {
  // The records fall at 0, 700, 1400, 2100 and 2800 ms. A window measured from the first record
  // alone would already have ended at 1400 ms, so a count of 1 shows that it is measured from the
  // latest one.
  for (int i = 0; i < 5; ++i) {
    usage.Record("desk", LightUsageChange::Colour, true, "hue");
    clock.Advance(700ms);  // each record renews the window
  }
  EXPECT_EQ(usage.Read("desk").ColourCount, 1);
  // The loop ended 700 ms after its last record, so this makes the gap 800 ms and the next record
  // starts a second count.
  clock.Advance(100ms);
  usage.Record("desk", LightUsageChange::Colour, true, "hue");
  EXPECT_EQ(usage.Read("desk").ColourCount, 2);
}

TEST_F(LightUsageTest, AnswersTheCountedKindsAndStampsLastUsedOnlyWhenSomethingCounted) {
  std::vector<std::string> recorded;
  auto sub = usage.Recorded().Subscribe([&](const std::string& id) { recorded.push_back(id); });

  EXPECT_EQ(usage.Record("desk", LightUsageChange::None, false, std::nullopt),
            LightUsageChange::None);
  EXPECT_TRUE(recorded.empty()) << "nothing to record raises nothing";

  const auto both = LightUsageChange::PowerOn | LightUsageChange::Brightness;
  EXPECT_EQ(usage.Record("desk", both, true, "slider"), both);
  // lastUsed reaches the store only through the queued write, so it has to run before Values is
  // read.
  RunWrites();
  const std::string first_stamp = store->Values().at("light.desk.usage.lastUsed");
  // The clock has not been advanced yet, so this is its starting instant: 739,616 days of
  // 864,000,000,000 ticks each.
  EXPECT_EQ(first_stamp, "639028224000000000") << "2026-01-01 in ticks since 0001-01-01";

  // 200 ms is inside the merge window but still moves the clock by 2,000,000 ticks, so a wrongly
  // renewed stamp would differ from first_stamp.
  clock.Advance(200ms);
  EXPECT_EQ(usage.Record("desk", LightUsageChange::Brightness, true, "slider"),
            LightUsageChange::None);
  // Runs any write the merged record may have queued; otherwise the unchanged stamp below would
  // prove nothing.
  RunWrites();
  EXPECT_EQ(store->Values().at("light.desk.usage.lastUsed"), first_stamp);
  EXPECT_EQ(recorded.size(), 2u) << "a fully merged record still raises Recorded";

  const LightUsageSnapshot s = usage.Read("desk");
  EXPECT_EQ(s.ToString(),
            "LightUsageSnapshot { PowerOnCount = 1, PowerOffCount = 0, BrightnessCount = 1, "
            "ColourCount = 0, SettingsCount = 0, LastUsed = 2026-01-01T00:00:00.0000000+00:00 }");
}

TEST_F(LightUsageTest, CountsSaturateAndOutOfRangeValuesReadAsAbsent) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The stored values must be in place before the first Read, because a light's counters are
  // loaded from the settings once and later changes to the store are not picked up.
  store->Set("light.desk.usage.settings", max);
  store->Set("light.desk.usage.powerOff", std::int64_t{-7});
  // 3,652,059 whole days after 0001-01-01, which is midnight of 10000-01-01: the first tick out of
  // range. One tick less would still be in the year 9999.
  store->Set("light.desk.usage.lastUsed", std::int64_t{3'155'378'976'000'000'000});
  LightUsageSnapshot s = usage.Read("desk");
  EXPECT_EQ(s.PowerOffCount, 0);
  EXPECT_EQ(s.LastUsed, std::nullopt) << "past the year 9999";

  usage.Record("desk", LightUsageChange::Settings | LightUsageChange::PowerOff, false, "menu");
  s = usage.Read("desk");
  // One more than the maximum would overflow the signed counter, so it stays where it is.
  EXPECT_EQ(s.SettingsCount, max);
  EXPECT_EQ(s.PowerOffCount, 1) << "a negative count restarts from zero";
  ASSERT_TRUE(s.LastUsed.has_value());
  EXPECT_EQ(ToUsageTicks(*s.LastUsed), 639'028'224'000'000'000);

  // The counters of a light are read from the settings once: the first tick on a light not read
  // yet.
  store->Set("light.shelf.usage.lastUsed", std::int64_t{1});
  // One tick is 100 ns, the last of the seven decimals, so this also checks that the text keeps
  // the full resolution.
  EXPECT_NE(usage.Read("shelf").ToString().find("LastUsed = 0001-01-01T00:00:00.0000001+00:00"),
            std::string::npos);
}

TEST_F(LightUsageTest, ABurstOfRecordsIsOneWriteOfTheChangedKeys) {
  for (int i = 0; i < 3; ++i) usage.Record("desk", LightUsageChange::PowerOn, false, std::nullopt);
  usage.Record("shelf", LightUsageChange::Brightness, false, "slider");
  EXPECT_EQ(store->ChangeCount(), 0) << "written on the recording thread";
  EXPECT_EQ(usage.Read("desk").PowerOnCount, 3) << "the counters are current before the write";

  // Four records on two lights share the single write that the first of them queued.
  EXPECT_EQ(RunWrites(), 1u);
  const std::string stamp = "639028224000000000";
  // Comparing the whole map also shows that counters which did not change, such as powerOff, are
  // not written as zeros.
  EXPECT_EQ(store->Values(), (std::map<std::string, std::string>{
                                 {"light.desk.usage.lastUsed", stamp},
                                 {"light.desk.usage.powerOn", "3"},
                                 {"light.shelf.usage.brightness", "1"},
                                 {"light.shelf.usage.lastUsed", stamp},
                             }));
  EXPECT_EQ(store->ChangeCount(), 1) << "one write of every changed key";
  EXPECT_EQ(store->CoalescedChangeCount(), 1) << "derived values: a file store may wait with it";
  EXPECT_EQ(RunWrites(), 0u);
}

// A group write records its members in one go: each entry counts as its own record would, a
// light seen for the first time mid-batch still starts from its stored counts, and an entry
// without changes neither counts nor raises.
TEST_F(LightUsageTest, ABatchCountsEachEntryAsItsOwnRecord) {
  store->Set("light.shelf.usage.brightness", std::int64_t{5});
  // Opens the desk's gesture 200 ms before the first batch and, coming before the subscription,
  // does not appear in recorded.
  usage.Record("desk", LightUsageChange::Brightness, true, "slider");
  std::vector<std::string> recorded;
  auto sub = usage.Recorded().Subscribe([&](const std::string& id) { recorded.push_back(id); });

  struct Step {
    const char* name;
    // Advance before this step's batch, counted from the previous step.
    Duration after;
    std::array<LightUsageChange, 3> counted;  // desk, shelf, lamp
    std::int64_t desk, shelf;                 // brightness counts afterwards
  };
  // The desk starts at 1 and the shelf at its stored 5. At 200 ms the desk merges and the shelf
  // becomes 6; at 400 ms both are 200 ms after their last record and merge; at 1200 ms the gap is
  // 800 ms, giving 2 and 7.
  const std::vector<Step> steps{
      {"the desk merges, the shelf is loaded and counted",
       200ms,
       {LightUsageChange::None, LightUsageChange::Brightness, LightUsageChange::None},
       1,
       6},
      {"both merge",
       200ms,
       {LightUsageChange::None, LightUsageChange::None, LightUsageChange::None},
       1,
       6},
      {"both count after a pause",
       800ms,
       {LightUsageChange::Brightness, LightUsageChange::Brightness, LightUsageChange::None},
       2,
       7},
  };
  for (const Step& step : steps) {
    clock.Advance(step.after);
    recorded.clear();
    // The lamp's entry goes in with a stale PowerOn in counted, and None is expected back:
    // RecordAll has to overwrite the answer even for an entry it otherwise passes over.
    std::array<LightUsageRecord, 3> records{{
        {.light_id = "desk", .changes = LightUsageChange::Brightness},
        {.light_id = "shelf", .changes = LightUsageChange::Brightness},
        {.light_id = "lamp",
         .changes = LightUsageChange::None,
         .counted = LightUsageChange::PowerOn},
    }};
    usage.RecordAll(records, true, "slider");
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].counted, step.counted[i]) << step.name << ", entry " << i;
    }
    // Entries are raised in batch order, and a merged entry is raised too; only the lamp, which
    // has no changes, is left out.
    EXPECT_EQ(recorded, (std::vector<std::string>{"desk", "shelf"})) << step.name;
    EXPECT_EQ(usage.Read("desk").BrightnessCount, step.desk) << step.name;
    EXPECT_EQ(usage.Read("shelf").BrightnessCount, step.shelf) << step.name;
  }
  EXPECT_EQ(usage.Read("lamp"), LightUsageSnapshot{}) << "an entry without changes counts nothing";
}

// Ids around the hash's eight-byte steps, sharing prefixes, the empty one included: a record with
// the caller's hash, one without, and a read all reach the same light's counters, and no two ids
// share counters.
TEST_F(LightUsageTest, EveryIdHasItsOwnCountersHoweverItIsLookedUp) {
  std::vector<std::string> ids{"", "a", "ab", "abcdefg", "abcdefgh", "abcdefghi"};
  for (int i = 0; i < 24; ++i) ids.push_back("bench-light-" + std::to_string(i));
  // The explicit length is needed: built from the literal alone, the string would stop at the zero
  // byte and equal "bench-light-1". 15 is 13 characters, the zero byte and the x.
  ids.emplace_back("bench-light-1\0x", 15);  // differs from "bench-light-1" only after a zero byte
  // 40 characters are exactly five eight-byte steps and 41 leave one byte over, so the two ids
  // differ only in the tail.
  ids.push_back(std::string(40, 'x'));
  ids.push_back(std::string(41, 'x'));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Each id gets a different number of records, i + 1, so ids that shared counters would show a
    // wrong sum: if "" (1) and "a" (2) were mixed up, both would read 3. The hash is taken from a
    // temporary copy, so it must depend on the characters and not on their address.
    std::vector<LightUsageRecord> records(i + 1,
                                          {.light_id = ids[i],
                                           .changes = LightUsageChange::PowerOn,
                                           .id_hash = LightUsage::HashId(std::string(ids[i]))});
    usage.RecordAll(records, false, std::nullopt);
    // Carries no hash from the caller, so the id is looked up by the hash that LightUsage computes
    // itself.
    usage.Record(std::string(ids[i]), LightUsageChange::PowerOff, false, std::nullopt);
  }
  // Reading starts after all ids are recorded, so an id that disturbed the counters of an earlier
  // one is noticed as well.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const LightUsageSnapshot s = usage.Read(ids[i]);
    EXPECT_EQ(s.PowerOnCount, static_cast<std::int64_t>(i + 1)) << i;
    EXPECT_EQ(s.PowerOffCount, 1) << i;
  }
}

// Batches that move, drop, add and rename the lights at each place, with the caller's hash right
// or wrong: every entry reaches its own light's counters, whatever the place held before. The ids
// are written into one reused buffer each, so that a place keeps its address while its id changes.
TEST_F(LightUsageTest, ABatchFindsEachLightsCountersWhateverItsPlaceHeldBefore) {
  struct Step {
    const char* name;
    std::vector<std::string> ids;
    // Gives every entry of the step the same made-up hash, so that the hash alone cannot tell the
    // lights apart.
    bool wrong_hash = false;
  };
  const std::vector<Step> steps{
      {"a group", {"bench-light-1", "bench-light-2", "bench-light-3"}},
      {"the same group again", {"bench-light-1", "bench-light-2", "bench-light-3"}},
      {"its members reordered", {"bench-light-3", "bench-light-1", "bench-light-2"}},
      {"renamed in place", {"bench-light-4", "bench-light-5", "bench-light-6"}},
      {"a shorter batch", {"bench-light-2"}},
      {"a longer batch", {"bench-light-2", "bench-light-3", "bench-light-4", "bench-light-7"}},
      {"with a wrong hash", {"bench-light-7", "bench-light-1"}, true},
      {"a repeat within the batch", {"bench-light-1", "bench-light-1"}},
  };
  // Running total per light over all steps; "bench-light-1", for example, ends at 6: one in each
  // of the first three steps, one with the wrong hash and two from the repeat.
  std::map<std::string, std::int64_t> expected;
  // One buffer per place, four for the longest step. The vector is not resized afterwards, so the
  // views in the records stay valid through RecordAll.
  std::vector<std::string> buffers(4, std::string(32, '\0'));
  for (const Step& step : steps) {
    std::vector<LightUsageRecord> records;
    for (std::size_t i = 0; i < step.ids.size(); ++i) {
      buffers[i].assign(step.ids[i]);  // within the capacity: the place's address stays
      records.push_back(
          {.light_id = buffers[i],
           .changes = LightUsageChange::PowerOn,
           .id_hash = step.wrong_hash ? std::size_t{12345} : LightUsage::HashId(step.ids[i])});
      ++expected[step.ids[i]];
    }
    usage.RecordAll(records, false, std::nullopt);
    // Checks every light seen so far and not just this step's, since a record that went astray
    // would raise the count of a light outside the batch.
    for (const auto& [id, count] : expected) {
      EXPECT_EQ(usage.Read(id).PowerOnCount, count) << step.name << ": " << id;
    }
  }
}

TEST_F(LightUsageTest, FlushWritesWhatIsPendingAndTheQueuedWriteFindsNothingLeft) {
  usage.Record("desk", LightUsageChange::PowerOff | LightUsageChange::Colour, false, "menu");
  usage.Flush();
  EXPECT_EQ(store->Values().at("light.desk.usage.powerOff"), "1");
  EXPECT_EQ(store->Values().at("light.desk.usage.colour"), "1");
  const int changes = store->ChangeCount();
  // Record had already queued this write before Flush took its keys. It still runs, hence the 1,
  // but it has nothing to write and must not cause another settings change.
  EXPECT_EQ(RunWrites(), 1u);
  EXPECT_EQ(store->ChangeCount(), changes);
}

// A store that calls the test back before each write, to record during a write or fail it.
class InterceptedSettings final : public ISettingsService {
 public:
  std::optional<std::string> GetText(std::string_view key) override { return inner.GetText(key); }
  void SetText(std::string_view key, std::string_view text) override {
    // The hook runs before the inner store is touched, so one that throws leaves the stored values
    // as they were. The test for an empty function is needed because calling one throws
    // std::bad_function_call.
    if (before_write) before_write();
    inner.SetText(key, text);
  }
  void SetTexts(const std::vector<TextEntry>& entries) override {
    if (before_write) before_write();
    inner.SetTexts(entries);
  }
  void Delete(std::string_view key) override { inner.Delete(key); }
  void Flush() override { inner.Flush(); }
  void ReportUnconvertible(std::string_view key, std::string_view text, std::string_view type_name,
                           std::string_view reason) override {
    inner.ReportUnconvertible(key, text, type_name, reason);
  }

  InMemorySettingsService inner;
  std::function<void()> before_write;
};

// The same manual writer as in LightUsageTest, over a store whose writes a test can intercept.
struct InterceptedUsageTest : ::testing::Test {
  std::size_t RunWrites() {
    writer.restart();
    return writer.poll();
  }
  // Answers an empty string for an absent key, so that a key that was not written fails the
  // expectation instead of throwing out of the test.
  std::string Stored(const std::string& key) {
    const auto values = store->inner.Values();
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
  }

  std::shared_ptr<InterceptedSettings> store = std::make_shared<InterceptedSettings>();
  VirtualClock clock;
  boost::asio::io_context writer;
  LightUsage usage{store, clock, writer.get_executor()};
};

TEST_F(InterceptedUsageTest, RecordsMadeDuringAWriteAreWrittenRightAfterIt) {
  bool recorded = false;
  store->before_write = [&] {
    // Only the first write records more. Without this guard each follow-up write would find new
    // keys again and the writer would not come to an end.
    if (std::exchange(recorded, true)) return;
    // Calling Record from inside a write works only because the lock on the counters is not held
    // while the store is called; otherwise the test would deadlock here.
    usage.Record("desk", LightUsageChange::PowerOn, false, std::nullopt);
    usage.Record("lamp", LightUsageChange::Settings, false, std::nullopt);
  };
  usage.Record("desk", LightUsageChange::PowerOn, false, std::nullopt);
  EXPECT_EQ(RunWrites(), 1u) << "the running write took them; nothing else was queued";
  // The first write was already carrying powerOn = 1 when the hook raised the count, so the 2 can
  // only come from the follow-up write.
  EXPECT_EQ(Stored("light.desk.usage.powerOn"), "2");
  EXPECT_EQ(Stored("light.lamp.usage.settings"), "1");
  EXPECT_NE(Stored("light.lamp.usage.lastUsed"), "");
}

TEST_F(InterceptedUsageTest, AFailedWriteIsThrownAndItsKeysAreWrittenByTheNextOne) {
  int failures = 1;
  store->before_write = [&] {
    // The first write sees 1 and throws; the second sees 0 and goes through.
    if (failures-- > 0) throw std::runtime_error("disk full");
  };
  usage.Record("desk", LightUsageChange::PowerOn | LightUsageChange::Brightness, false, "menu");
  EXPECT_THROW(usage.Flush(), std::runtime_error);
  // Nothing is recorded between the two flushes, so what this one writes are the keys kept from
  // the failed write.
  usage.Flush();
  // Still 1: the retry stores the counter's current value and does not count the record again.
  EXPECT_EQ(Stored("light.desk.usage.powerOn"), "1");
  EXPECT_EQ(Stored("light.desk.usage.brightness"), "1");
  EXPECT_NE(Stored("light.desk.usage.lastUsed"), "");
}

// Threads record on two lights at once while the blocking pool writes: no record is lost, and the
// newest value is the one stored.
TEST(LightUsageConcurrencyTest, ConcurrentRecordsAreAllCountedAndTheNewestValueIsStored) {
  auto store = std::make_shared<InMemorySettingsService>();
  VirtualClock clock;
  Runtime rt{1, 2};
  LightUsage usage(store, clock, rt.BlockingExecutor());
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 share light-0, threads 1 and 3 share light-1, so both the same counter and
      // different ones are changed concurrently.
      const std::string id = "light-" + std::to_string(t % 2);
      for (int i = 0; i < kRecords; ++i) {
        usage.Record(id, LightUsageChange::PowerOn, false, std::nullopt);
      }
    });
  }
  // FlushAsync covers the records made before it is called, so every thread has to be finished
  // first.
  for (auto& thread : threads) thread.join();
  BlockOn(rt.GetExecutor(), usage.FlushAsync());

  // Two threads per light with 200 records each make 400. A lost record, or an older write landing
  // after a newer one, would leave a smaller number in the store.
  const std::string expected = std::to_string(kThreads / 2 * kRecords);
  const auto values = store->Values();
  EXPECT_EQ(values.at("light.light-0.usage.powerOn"), expected);
  EXPECT_EQ(values.at("light.light-1.usage.powerOn"), expected);
  EXPECT_EQ(usage.Read("light-0").PowerOnCount, kThreads / 2 * kRecords);
}

}  // namespace
}  // namespace lumora::core
