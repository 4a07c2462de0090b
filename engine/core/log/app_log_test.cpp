/*
 * Exercises the global log from outside, through its static calls, the trace channel and the
 * reader. The log is one per process, so each test resets it before and after and writes to a
 * folder of its own.
 */
#include "engine/core/log/app_log.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/log/log_archive.h"
#include "engine/core/log/log_reader.h"
#include "engine/core/log/trace.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {
namespace fs = std::filesystem;

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLog::ResetForTesting();
    // Process id and test name keep parallel runs and neighbouring tests out of each other's
    // files.
    root_ = fs::path(::testing::TempDir()) /
            fmt::format("applog-{}-{}", ::getpid(),
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override {
    AppLog::ResetForTesting();
    fs::remove_all(root_);
  }
  fs::path root_;
  testing::VirtualClock clock_;
};

TEST_F(AppLogTest, BeforeStartEverythingIsANoOp) {
  AppLog::Info("early", "dropped");
  Trace::WriteLine("dropped too");
  EXPECT_TRUE(AppLog::Flush(std::chrono::seconds(0)));
  EXPECT_EQ(AppLog::RecentMark(), 0u);
  EXPECT_TRUE(AppLog::Recent(0).empty());
  EXPECT_FALSE(AppLog::Folder().has_value());
  // Reader and exporter take their folder from the log, so with none started they find nothing and
  // do not throw.
  EXPECT_EQ(LogReader::Query("", LogLevel::kDebug).total, 0);
  EXPECT_FALSE(LogArchive::Export(root_ / "x.zip"));
}

TEST_F(AppLogTest, WritesCategorisedLinesAndTraceLinesToTheFolder) {
  AppLog::Start(root_ / "Logs", LogFileLimits::Engine(), clock_);
  AppLog::Start(root_ / "Other", LogFileLimits::Engine(), clock_);  // changes nothing
  EXPECT_EQ(AppLog::Folder(), root_ / "Logs");

  AppLog::Warning("lights/hue", "bridge lost");
  AppLog::Write(LogLevel::kDebug, "d", "quiet");
  // Write leaves the line open, and the following WriteLine completes it; the two calls become one
  // entry.
  Trace::Write("[FileSettingsService] part ");
  Trace::WriteLine("and the rest");
  Trace::WriteLine("plain trace");
  // Both the recent entries and the file are checked below, so pending writes must have arrived
  // first.
  ASSERT_TRUE(AppLog::Flush(std::chrono::seconds(10)));

  const auto recent = AppLog::Recent(0);
  // Four entries were written, but the debug one is not among the recent ones.
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0].message, "[lights/hue] bridge lost");
  EXPECT_EQ(recent[1].message, "[FileSettingsService] part and the rest");
  EXPECT_EQ(recent[1].level, LogLevel::kInfo);
  EXPECT_EQ(recent[2].message, "plain trace");

  const LogQueryResult result = LogReader::Query("", LogLevel::kDebug);
  ASSERT_EQ(result.total, 5);  // the header and four entries
  // The query returns newest first: plain trace, the joined line, the debug line, the bridge
  // warning at index 3, then the header.
  EXPECT_EQ(result.entries[0].message, "plain trace");
  EXPECT_EQ(result.entries[0].category, "");
  // A bracketed prefix in a trace line is read back as its category; a line without one gets an
  // empty category.
  EXPECT_EQ(result.entries[1].category, "FileSettingsService");
  EXPECT_EQ(result.entries[3].subcategory, "hue");
  EXPECT_FALSE(fs::exists(root_ / "Other"));
}

}  // namespace
}  // namespace lumora::core
