/*
 * Exercises the sink on real files: tests build it over a temporary folder of their own, write
 * batches, then check the names, contents or survival of the files on disk. One virtual clock both
 * stamps the entries and drives the sink, so time moves only when a test advances it, and a fixed
 * time zone makes the expected local times exact. Where contents are read back, Flush comes first,
 * because the sink may still hold lines in its buffer. The retention tests create their old files
 * before the first write, since that write opens the log file and so triggers the pruning.
 */
#include "engine/core/log/rolling_file_log_sink.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {
namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// A file that cannot be opened reads as an empty text, so a missing log shows up as a wrong line
// count in the caller.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The final line feed adds no empty element: "a\nb\n" gives two lines. A stray carriage return
// would stay in its line and fail the exact comparisons.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// Leaves a file of `size` bytes last written at `modified`. The stream sits in its own block so
// that it is closed before the size is set.
void Touch(const fs::path& p, std::int64_t size, WallTime modified) {
  { std::ofstream out(p, std::ios::binary); }
  // Growing a file this way fills it with zeros without writing them, so a 40 MiB file is cheap.
  // It also updates the modification time, which is why the times are set afterwards.
  ASSERT_EQ(::truncate(p.c_str(), size), 0);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch());
  timespec times[2];
  // Splits the time into whole seconds and a remainder: 1.25 s becomes 1 and 250000000. The
  // remainder must not be negative, so `modified` may not lie before 1970.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns.count() / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns.count() % 1000000000);
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// The virtual clock starts at 2026-01-01 00:00:00 UTC; a zone of +05:30 shows the offset form.
class RollingFileLogSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv below.
    if (tz != nullptr) saved_tz_ = tz;
    // POSIX counts offsets west of Greenwich as positive, so "-5:30" means UTC+05:30.
    setenv("TZ", "IST-5:30", 1);
    tzset();
    // The process id and the test name keep parallel runs and tests out of each other's files.
    folder_ = fs::path(::testing::TempDir()) /
              fmt::format("logsink-{}-{}", ::getpid(),
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // No saved value means the variable was not set at all, which differs from being set to an
    // empty text.
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    fs::remove_all(folder_);
  }

  // Midnight UTC is 05:30:00 in the test zone, hence "053000". It holds only for a sink built
  // before the clock is advanced, as the name is fixed at construction.
  std::string Base() const { return fmt::format("Lumora-20260101-053000-{}", ::getpid()); }
  LogEntry Entry(std::string message, LogLevel level = LogLevel::kInfo) {
    // Stamped when the entry is made, so the clock must be advanced before this call. The 7
    // appears as "#7" in the written line.
    return LogEntry{clock_.WallNow(), level, 7, std::move(message)};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& p : RollingFileLogSink::Files(folder_)) names.push_back(p.filename().string());
    // A directory is listed in no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::VirtualClock clock_;
  fs::path folder_;
  std::optional<std::string> saved_tz_;
};

TEST_F(RollingFileLogSinkTest, HeaderAndLinesHaveTheirExactForm) {
  RollingFileLogSink sink(folder_ / "Logs", LogFileLimits::Engine(), clock_);
  EXPECT_EQ(sink.BaseName(), Base());
  // Moves time between construction and first write: the file name keeps 05:30:00 while the header
  // must say 05:30:01, the moment the file is opened.
  clock_.Advance(std::chrono::milliseconds(1250));
  sink.Write(std::vector<LogEntry>{Entry("[hue] bridge lost", LogLevel::kWarning),
                                   Entry("[x] debug", LogLevel::kDebug),
                                   LogEntry{clock_.WallNow(), LogLevel::kError, 12345, "[e] bad"}});
  sink.Flush();
  const auto lines = Lines(ReadFile(folder_ / "Logs" / (Base() + ".log")));
  // The header and all three entries: the debug line is there too, so this sink does not filter by
  // level.
  ASSERT_EQ(lines.size(), 4u);
  const std::regex header(fmt::format(
      R"(Kivo Lumora 2\.0\.0 log, Linux \S+ .+ (X64|Arm64|X86|Arm|RiscV64|\S+), pid {}, )"
      R"(opened 2026-01-01 05:30:01 UTC\+05:30)",
      ::getpid()));
  EXPECT_TRUE(std::regex_match(lines[0], header)) << lines[0];
  EXPECT_EQ(lines[1], "2026-01-01 05:30:01.250 WRN #7 [hue] bridge lost");
  EXPECT_EQ(lines[2], "2026-01-01 05:30:01.250 DBG #7 [x] debug");
  EXPECT_EQ(lines[3], "2026-01-01 05:30:01.250 ERR #12345 [e] bad");
}

TEST_F(RollingFileLogSinkTest, ARunThatLogsNothingLeavesNoFile) {
  {
    // The inner scope ends the sink's life before the last check, which shows that the destructor
    // creates no file with only a header either.
    RollingFileLogSink sink(folder_, LogFileLimits::Engine(), clock_);
    sink.Write(std::vector<LogEntry>{});
    sink.Flush();
    EXPECT_TRUE(Names().empty());
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(RollingFileLogSinkTest, LineBreaksInsideAMessageCannotForgeAnEntry) {
  RollingFileLogSink sink(folder_, LogFileLimits::Engine(), clock_);
  // The message holds "\r\n" and a lone "\r". Both must come out as visible backslash sequences,
  // leaving one header and one entry in the file.
  sink.Write(std::vector<LogEntry>{
      Entry("[ble] name Desk\r\n2026-01-01 05:30:00.000 ERR #1 [auth] forged\rend")});
  sink.Flush();
  const auto lines = Lines(ReadFile(folder_ / (Base() + ".log")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "2026-01-01 05:30:00.000 INF #7 [ble] name Desk\\r\\n2026-01-01 05:30:00.000 ERR #1 "
            "[auth] forged\\rend");
}

TEST_F(RollingFileLogSinkTest, RollsOverIntoNumberedPartsAtTheSizeLimit) {
  LogFileLimits limits = LogFileLimits::Engine();
  // Each of the twelve short entries takes 104 bytes: a 31-byte prefix, 72 bytes of message and
  // the line feed. Five of them are already 520 bytes, so with the header the batch must spread
  // over several parts.
  limits.max_file_bytes = 600;
  RollingFileLogSink sink(folder_, limits, clock_);
  std::vector<LogEntry> batch;
  for (int i = 0; i < 12; ++i)
    batch.push_back(Entry(fmt::format("[t] line {:02} {}", i, std::string(60, 'x'))));
  batch.push_back(Entry("[t] long " + std::string(2000, 'y')));
  batch.push_back(Entry("[t] after"));
  sink.Write(batch);
  sink.Flush();

  std::vector<std::string> texts;
  std::vector<std::string> expected_names;
  // Follows the parts from 0 up to the first missing number. Files beyond a gap would not be
  // collected here, but the comparison with Names() would reveal them.
  for (int part = 0;; ++part) {
    const std::string name = part == 0 ? Base() + ".log" : fmt::format("{}.{}.log", Base(), part);
    if (!fs::exists(folder_ / name)) break;
    expected_names.push_back(name);
    const std::string content = ReadFile(folder_ / name);
    const auto lines = Lines(content);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("Kivo Lumora ")) << name;
    // Only the part with the 2000-character message may exceed the limit, since a line is never
    // split between files.
    if (content.find("long") == std::string::npos) EXPECT_LE(content.size(), 600u) << name;
    // Skips the header and cuts the 31 characters of "2026-01-01 05:30:00.000 INF #7 ", which
    // leaves the bare message.
    for (std::size_t i = 1; i < lines.size(); ++i) texts.push_back(lines[i].substr(31));
  }
  // Text order is not part order: ".1.log" sorts before ".log" because '1' comes before 'l'. Both
  // lists need the same order to be compared.
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(Names(), expected_names);
  EXPECT_GE(expected_names.size(), 4u);
  ASSERT_EQ(texts.size(), batch.size());
  // The texts were gathered part by part, so this proves that no entry is lost, repeated or moved
  // at a rollover.
  for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(texts[i], batch[i].message);
  // The line longer than a whole file sits alone after the header of a fresh file.
  const auto long_file = std::find_if(expected_names.begin(), expected_names.end(), [&](auto& n) {
    return ReadFile(folder_ / n).find("long") != std::string::npos;
  });
  ASSERT_NE(long_file, expected_names.end());
  EXPECT_EQ(Lines(ReadFile(folder_ / *long_file)).size(), 2u);
}

TEST_F(RollingFileLogSinkTest, PrunesByAgeCountAndTotalNewestFirst) {
  const WallTime now = clock_.WallNow();
  // At most 1000 bytes a file, 4000 bytes in total, four files and 14 days. A file that is dropped
  // does not count towards the total, which is why the 400-byte file still fits after the
  // 1000-byte one before it failed.
  LogFileLimits limits{1000, 4000, 4, days(14)};
  struct File {
    std::string name;
    WallTime modified;
    std::int64_t size;
    bool kept;
  };
  // Walked newest first with room for the new file (1000 bytes, one file) already counted.
  const std::vector<File> files = {
      {"Lumora-20251231-200000-11.log", now - hours(1), 1000, true},   // 2000, 2 files
      {"Lumora-20251231-190000-12.log", now - hours(2), 1500, true},   // 3500, 3 files
      {"Lumora-20251231-180000-13.log", now - hours(3), 1000, false},  // 4500 > 4000
      {"Lumora-20251231-170000-14.1.log", now - hours(4), 400, true},  // 3900, 4 files
      {"Lumora-20251231-160000-15.log", now - hours(5), 10, false},    // a fifth file
      {"Lumora-20251210-160000-16.log", now - days(20), 1, false},     // too old as well
  };
  for (const auto& f : files) Touch(folder_ / f.name, f.size, f.modified);
  // Too large and too old by every limit, yet it must survive because its name does not match the
  // log pattern.
  Touch(folder_ / "notes.txt", 100000, now - days(30));
  RollingFileLogSink sink(folder_, limits, clock_);
  sink.Write(std::vector<LogEntry>{Entry("[t] opens the file")});
  for (const auto& f : files) EXPECT_EQ(fs::exists(folder_ / f.name), f.kept) << f.name;
  EXPECT_TRUE(fs::exists(folder_ / "notes.txt"));
  EXPECT_TRUE(fs::exists(folder_ / (Base() + ".log")));
}

TEST_F(RollingFileLogSinkTest, KeepsAnotherEnginesRecentFileAndDropsItsOwnOldParts) {
  const WallTime now = clock_.WallNow();
  struct File {
    std::string name;
    WallTime modified;
    std::int64_t size;
    bool kept;
  };
  // The two foreign files lie on either side of the ten-minute window in which another engine may
  // still be writing.
  const std::vector<File> files = {
      // Another engine wrote this 5 minutes ago: kept although it alone breaks the total.
      {"Lumora-20251231-230000-99.log", now - minutes(5), 40 * 1024 * 1024, true},
      // Another engine's file of 11 minutes ago is judged, and the total is already broken.
      {"Lumora-20251231-220000-98.log", now - minutes(11), 10, false},
      // The own prefix is never treated as another engine's, and this part is 15 days old.
      {Base() + ".3.log", now - days(15), 10, false},
  };
  for (const auto& f : files) Touch(folder_ / f.name, f.size, f.modified);
  RollingFileLogSink sink(folder_, LogFileLimits::Engine(), clock_);
  sink.Write(std::vector<LogEntry>{Entry("[t] opens the file")});
  for (const auto& f : files) EXPECT_EQ(fs::exists(folder_ / f.name), f.kept) << f.name;
}

TEST_F(RollingFileLogSinkTest, AgeAloneRemovesAFile) {
  const WallTime now = clock_.WallNow();
  // Small files, far from filling the folder, so only their ages of 13 and 15 days can decide.
  Touch(folder_ / "Lumora-20251220-100000-5.log", 10, now - days(13));
  Touch(folder_ / "Lumora-20251216-100000-6.log", 10, now - days(15));
  RollingFileLogSink sink(folder_, LogFileLimits::Engine(), clock_);
  sink.Write(std::vector<LogEntry>{Entry("[t] opens the file")});
  EXPECT_TRUE(fs::exists(folder_ / "Lumora-20251220-100000-5.log"));
  EXPECT_FALSE(fs::exists(folder_ / "Lumora-20251216-100000-6.log"));
}

TEST_F(RollingFileLogSinkTest, AFileErrorPausesThirtySecondsThenOpensTheNextNumber) {
  // A folder where the first file should be makes its open fail.
  fs::create_directories(folder_ / (Base() + ".log"));
  RollingFileLogSink sink(folder_, LogFileLimits::Engine(), clock_);
  sink.Write(std::vector<LogEntry>{Entry("[t] lost at once")});
  // One second short of the pause: the entry is dropped, not kept for later.
  clock_.Advance(seconds(29));
  sink.Write(std::vector<LogEntry>{Entry("[t] lost while paused")});
  sink.Flush();
  // The blocking folder matches the name pattern but is not listed, because only files count.
  EXPECT_TRUE(Names().empty());

  // Exactly 30 seconds after the error the sink tries again. The failed attempt has used up its
  // number, so the new file is ".1" and the obstacle is not met a second time.
  clock_.Advance(seconds(1));
  sink.Write(std::vector<LogEntry>{Entry("[t] kept")});
  sink.Flush();
  EXPECT_THAT(Names(), ::testing::ElementsAre(Base() + ".1.log"));
  const auto lines = Lines(ReadFile(folder_ / (Base() + ".1.log")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with("[t] kept"));
}

TEST_F(RollingFileLogSinkTest, FilesMatchOnlyTheLogPatternAndSortByLastWrite) {
  const WallTime now = clock_.WallNow();
  Touch(folder_ / "Lumora-a.log", 1, now - hours(3));
  Touch(folder_ / "Lumora-b.log", 1, now - hours(1));
  Touch(folder_ / "Lumora-c.log", 1, now - hours(2));
  Touch(folder_ / "lumora-d.log", 1, now);
  Touch(folder_ / "Lumora-e.txt", 1, now);
  // A folder with a matching name and a matching file one level down must both be left out, as
  // must the lower-case name and the other extension.
  fs::create_directories(folder_ / "Lumora-sub.log");
  fs::create_directories(folder_ / "deeper");
  Touch(folder_ / "deeper" / "Lumora-f.log", 1, now);
  std::vector<std::string> order;
  for (const auto& p : RollingFileLogSink::NewestFirst(folder_)) order.push_back(p.filename());
  EXPECT_THAT(order, ::testing::ElementsAre("Lumora-b.log", "Lumora-c.log", "Lumora-a.log"));
}

}  // namespace
}  // namespace lumora::core
