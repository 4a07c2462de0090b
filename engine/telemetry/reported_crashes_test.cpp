/*
 * Checks how the crash list is matched, read and rewritten, on text and entries held in memory
 * with no real clock or file. Times are offsets from one fixed instant, so each case shows its
 * distance from a limit. The last test feeds written text back into the reader, which ties the two
 * formats together.
 */
#include "engine/telemetry/reported_crashes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace lumora::telemetry {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t kT = 1'800'000'000;

core::WallTime At(std::int64_t seconds) { return core::WallTime(std::chrono::seconds(seconds)); }

struct SpanCase {
  std::int32_t pid;
  std::int64_t begin;
  std::int64_t end;
  bool reported;
};

TEST(ReportedCrashes, MatchesTheProcessWithinFiveMinutesOfTheSpan) {
  const std::vector<ReportedCrash> entries = {{123, kT}};
  // The slack of 300 s applies on both sides and includes its limit, so a gap of 300 s matches and
  // one of 301 s does not. The last case has the extreme 64-bit bounds, where widening the span by
  // plain arithmetic would overflow.
  const SpanCase cases[] = {
      {123, kT + 300, kT + 400, true},   // begins 300 s after the crash
      {123, kT - 400, kT - 300, true},   // ends 300 s before it
      {123, kT + 301, kT + 400, false},  // begins 301 s after
      {123, kT - 400, kT - 301, false},  // ends 301 s before
      {123, kT - 10, kT + 10, true},
      {124, kT - 10, kT + 10, false},  // another process
      {123, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
       true},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.pid) + " " + std::to_string(c.begin - kT) + ".." +
                 std::to_string(c.end - kT));
    EXPECT_EQ(ReportedCrashes::IsReported(entries, c.pid, c.begin, c.end), c.reported);
  }
}

struct KeptCase {
  const char* name;
  std::string text;
  std::vector<ReportedCrash> kept;
};

TEST(ReportedCrashes, KeepsWellFormedEntriesYoungerThanSevenDays) {
  const core::WallTime now = At(kT);
  const std::int64_t week = ReportedCrashes::kKeepSeconds;
  // A week is 604,800 s: an entry of that age is dropped, one of 604,799 s stays. Cases with a
  // malformed line end in a valid one for pid 2, so they also fail if reading stops at the first
  // bad line. 2147483648 is one above the largest 32-bit pid.
  const KeptCase cases[] = {
      {"two entries",
       "1 " + std::to_string(kT - 5) + "\n2 " + std::to_string(kT) + "\n",
       {{1, kT - 5}, {2, kT}}},
      {"exactly seven days old is dropped", "1 " + std::to_string(kT - week) + "\n", {}},
      {"a second younger stays", "1 " + std::to_string(kT - week + 1) + "\n", {{1, kT - week + 1}}},
      {"carriage return and signs",
       "+7 " + std::to_string(kT) + "\r\n-3 +" + std::to_string(kT),
       {{7, kT}, {-3, kT}}},
      {"two spaces", "1  " + std::to_string(kT) + "\n2 " + std::to_string(kT), {{2, kT}}},
      {"three fields", "1 2 " + std::to_string(kT) + "\n2 " + std::to_string(kT), {{2, kT}}},
      {"letters", "x " + std::to_string(kT) + "\n1 12ab\n2 " + std::to_string(kT), {{2, kT}}},
      {"pid out of range",
       "2147483648 " + std::to_string(kT) + "\n2 " + std::to_string(kT),
       {{2, kT}}},
      {"empty lines", "\n\n2 " + std::to_string(kT) + "\n\n", {{2, kT}}},
      // Seconds no time point can hold spoil only their own line.
      {"unrepresentable seconds",
       "1 9223372036854775807\n1 -9223372036854775808\n2 " + std::to_string(kT),
       {{2, kT}}},
      {"the future stays", "1 " + std::to_string(kT + 60), {{1, kT + 60}}},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReportedCrashes::Kept(c.text, now), c.kept);
  }
}

TEST(ReportedCrashes, RecordingKeepsTheYoungEntriesAndAppendsTheNewOneLast) {
  const std::string text = "1 " + std::to_string(kT - ReportedCrashes::kKeepSeconds) + "\n2 " +
                           std::to_string(kT - 60) + "\njunk\n";
  // The 900 ms are cut off, not rounded up, so the new line holds kT. The week-old entry and the
  // junk line vanish in the same rewrite.
  EXPECT_EQ(ReportedCrashes::WithReportedCrash(text, 99, At(kT) + std::chrono::milliseconds(900)),
            "2 " + std::to_string(kT - 60) + "\n99 " + std::to_string(kT) + "\n");
  EXPECT_THAT(ReportedCrashes::Kept(ReportedCrashes::WithReportedCrash("", 5, At(kT)), At(kT)),
              ElementsAre(ReportedCrash{5, kT}));
}

}  // namespace
}  // namespace lumora::telemetry
