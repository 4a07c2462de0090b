/*
 * Checks the way from single log lines to query results and their JSON. The start tests feed
 * strings straight to TryParseStart, CreateRecord and StartOrder, mostly from tables of cases. The
 * fixture tests write small log files into folder_ and read them back through Query, so parsing,
 * file order, filtering and the entry limit are exercised together. SetUp empties that folder
 * before each test, so the expected totals count just what the test itself wrote.
 */
#include "engine/core/log/log_reader.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <fstream>

#include "engine/core/log/log_exports.h"

namespace lumora::core {
namespace {
namespace fs = std::filesystem;

constexpr const char* kHeader =
    "Kivo Lumora 2.0.0 log, Linux 6.1.0 #1 SMP X64, pid 42, opened 2026-01-01 10:00:00 UTC+01:00";

// The folder name joins the process id and the test's name, so test processes running side by side
// do not see each other's files.
class LogReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) /
              fmt::format("logreader-{}-{}", ::getpid(),
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would add its entries to the totals.
    // Removing a folder that does not exist is no error.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void WriteFile(const std::string& name, const std::string& content) {
    // The stream is a temporary that closes at the end of the statement, so the content has
    // reached the file before the test calls Query.
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }

  fs::path folder_;
};

TEST(LogReaderStartTest, RecognisesEntryStarts) {
  struct Case {
    std::string line;
    bool start;
    LogLevel level = LogLevel::kInfo;
    int thread = 0;
    int text_start = 0;
  };
  // The expected text_start counts the fixed columns: 23 characters of time, a blank, three
  // letters of level, a blank and "#" make 29, then come the id's digits and one blank. Thus "#5 "
  // gives 31 and "#17 " gives 32. "ERR #123" ends right after its digits and also gives 32, the
  // line's own length, so the message may be empty and the last blank absent.
  const std::vector<Case> cases = {
      {"2026-01-01 10:00:00.123 INF #5 [hue] on", true, LogLevel::kInfo, 5, 31},
      {"2026-01-01 10:00:00.123 DBG #17 x", true, LogLevel::kDebug, 17, 32},
      {"2026-01-01 10:00:00.123 WRN #5 ", true, LogLevel::kWarning, 5, 31},
      {"2026-01-01 10:00:00.123 ERR #123", true, LogLevel::kError, 123, 32},
      {"2026-01-01 10:00:00.123 XYZ #5 [hue] on", false},
      {"2026-01-01 10:00:00.123 INF #0 thread zero", false},
      {"2026-01-01 10:00:00.123 INF #-3 negative", false},
      {"2026-01-01 10:00:00.123 INF #5x not a number", false},
      {"2026-01-01 10:00:00.123 INF 5 no hash sign here", false},
      {"2026-01-01 10:00:00,123 INF #5 comma in the time", false},
      {"2026-01-01 10:00:00.123 INF #", false},  // 29 characters
      {"  2026-01-01 10:00:00.123 INF #5 indented", false},
      {kHeader, true, LogLevel::kInfo, 0, 0},
      {"Kivo Lumora 2.0.0 log, opened 2026-01-01", false},
      {"Kivo Lumora 2.0.0 log, opened 2026-01-01 10:00:00 and, opened later", false},
  };
  for (const auto& c : cases) {
    LogReader::EntryStart start;
    ASSERT_EQ(LogReader::TryParseStart(c.line, start), c.start) << c.line;
    // A refused line has no expected values, so its `start` is not looked at.
    if (!c.start) continue;
    EXPECT_EQ(start.level, c.level) << c.line;
    EXPECT_EQ(start.thread_id, c.thread) << c.line;
    EXPECT_EQ(start.text_start, c.text_start) << c.line;
    // Thread 0 marks the header case, whose time has 19 characters without milliseconds. Entry
    // lines carry the 23-character form.
    EXPECT_EQ(start.time, c.thread == 0 ? "2026-01-01 10:00:00" : "2026-01-01 10:00:00.123");
  }
}

TEST(LogReaderStartTest, SplitsCategoryAndSubcategory) {
  struct Case {
    std::string after_id;
    std::string category, subcategory, message;
  };
  const std::string long_category(64, 'c');
  const std::string too_long(65, 'c');
  // The category ends at the first slash, so "a/b/c" splits into "a" and "b/c". One blank after
  // the bracket is dropped if there is one, and a second stays in the message. A bracket that is
  // unclosed, holds 65 characters or closes on a later line is no category, and the message then
  // keeps it whole.
  const std::vector<Case> cases = {
      {"[lights/hue] on", "lights", "hue", "on"},
      {"[lights] on", "lights", "", "on"},
      {"[lights]on", "lights", "", "on"},
      {"[a/b/c]  two blanks", "a", "b/c", " two blanks"},
      {"no brackets", "", "", "no brackets"},
      {"[unclosed text", "", "", "[unclosed text"},
      {"[" + long_category + "] fits", long_category, "", "fits"},
      {"[" + too_long + "] too long", "", "", "[" + too_long + "] too long"},
      {"[broken\nover] lines", "", "", "[broken\nover] lines"},
  };
  for (const auto& c : cases) {
    const std::string text = "2026-01-01 10:00:00.123 INF #5 " + c.after_id;
    LogReader::EntryStart start;
    // TryParseStart takes a single line, so the text is cut at its first line break; without a
    // break, find returns npos and substr yields it all. CreateRecord then gets the full text, and
    // text_start fits both because they begin alike.
    ASSERT_TRUE(LogReader::TryParseStart(text.substr(0, text.find('\n')), start));
    const LogRecord r = LogReader::CreateRecord("Lumora-x.log", text, start);
    EXPECT_EQ(r.category, c.category) << c.after_id;
    EXPECT_EQ(r.subcategory, c.subcategory) << c.after_id;
    EXPECT_EQ(r.message, c.message) << c.after_id;
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.file, "Lumora-x.log");
  }
}

TEST(LogReaderStartTest, OrdersFilesByStemThenPart) {
  EXPECT_EQ(LogReader::StartOrder("Lumora-20260101-100000-42.log"),
            std::make_pair(std::string("Lumora-20260101-100000-42"), 0));
  EXPECT_EQ(LogReader::StartOrder("Lumora-20260101-100000-42.12.log"),
            std::make_pair(std::string("Lumora-20260101-100000-42"), 12));
  // "b" is no number, so it stays in the stem and the part is 0.
  EXPECT_EQ(LogReader::StartOrder("Lumora-a.b.log"), std::make_pair(std::string("Lumora-a.b"), 0));
}

TEST_F(LogReaderTest, ReadsEntriesNewestFirstAcrossFilesAndParts) {
  const std::string first = "Lumora-20260101-100000-42";
  const std::string second = "Lumora-20260102-090000-77";
  // The parts are written in the order 0, 2, 1, so neither the order of creation nor that of
  // modification gives the expected result; it has to come from the part number in the name.
  WriteFile(first + ".log", std::string(kHeader) + "\n2026-01-01 10:00:01.000 INF #3 [a] one\n");
  WriteFile(first + ".2.log", "2026-01-01 10:00:03.000 INF #3 [a] three\n");
  WriteFile(first + ".1.log", "2026-01-01 10:00:02.000 INF #3 [a] two\r\n");
  // The byte order mark must not hide the time stamp behind it. It is a literal of its own because
  // a hex escape runs on over hex digits and would take in the "2" of the year.
  WriteFile(second + ".log",
            "\xEF\xBB\xBF"
            "2026-01-02 09:00:00.000 ERR #4 [b] four\n");
  // These two files carry the latest times. If either were read, the total would be 6 or more and
  // its entry would probably show up ahead of "four".
  WriteFile("Lumora-trace-1.log", "2026-01-03 09:00:00.000 ERR #4 [t] trace\n");
  WriteFile("other.log", "2026-01-03 09:00:00.000 ERR #4 [t] other\n");

  const LogQueryResult result = LogReader::Query(folder_, "", LogLevel::kDebug);
  std::vector<std::string> messages;
  for (const auto& r : result.entries) messages.push_back(r.message);
  // The header is an entry too: its text_start is 0, so its message is the whole line. "two" comes
  // without the carriage return its line was written with.
  EXPECT_THAT(messages, ::testing::ElementsAre("four", "three", "two", "one", kHeader));
  EXPECT_EQ(result.total, 5);
  EXPECT_EQ(result.entries.back().category, "log");
  EXPECT_EQ(result.entries.back().thread_id, 0);
  EXPECT_EQ(result.entries.back().level, LogLevel::kInfo);
  EXPECT_EQ(result.entries.front().file, second + ".log");
}

TEST_F(LogReaderTest, FiltersByLevelAndTextIgnoringCaseAcrossContinuationLines) {
  // The stray first line belongs to no entry and is dropped. The XYZ line has a time but an
  // unknown level, so it continues the entry above it instead of starting its own. That leaves
  // four entries.
  WriteFile("Lumora-20260101-100000-1.log",
            "stray line before any entry mentions Bridge\n"
            "2026-01-01 10:00:01.000 ERR #3 [hue] lost\n"
            "  at the Bridge of Doom\n"
            "2026-01-01 10:00:02.000 XYZ #3 a BRIDGE line that is no entry\n"
            "2026-01-01 10:00:03.000 WRN #3 [hue] bridge slow\n"
            "2026-01-01 10:00:04.000 ERR #3 [hue] unrelated\n"
            "2026-01-01 10:00:05.000 ERR #3 [hue] \u00C9CLAIRAGE\n");
  // The first entry matches through its continuation lines alone, as its first line does not
  // mention the word. "bridge slow" is a Warning and comes in when the minimum is lowered, making
  // the total 2.
  const LogQueryResult errors = LogReader::Query(folder_, "bRiDgE", LogLevel::kError);
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.total, 1);
  EXPECT_EQ(errors.entries[0].message,
            "lost\n  at the Bridge of Doom\n2026-01-01 10:00:02.000 XYZ #3 a BRIDGE line that is "
            "no entry");
  EXPECT_EQ(LogReader::Query(folder_, "bridge", LogLevel::kWarning).total, 2);
  // The file holds the capital letter (C3 89) and the filter the small one (C3 A9), so folding
  // ASCII letters alone would find nothing.
  EXPECT_EQ(LogReader::Query(folder_,
                             "\xC3\xA9"
                             "clairage",
                             LogLevel::kError)
                .total,
            1);
  EXPECT_EQ(LogReader::Query(folder_, "", LogLevel::kDebug).total, 4);
}

// A broken sequence in a log line compares as one U+FFFD, the byte that broke it as itself.
TEST(LogReaderFilterTest, BrokenUtf8ReadsAsOneReplacementPerMaximalSubpart) {
  // E2 82 opens a three-byte sequence that "a" breaks off. Both bytes together read as one U+FFFD,
  // written EF BF BD in the filter, so a filter with two of them finds no match.
  const std::string line =
      "x\xE2\x82"
      "a";
  EXPECT_TRUE(ContainsIgnoringCase(line,
                                   "X\xEF\xBF\xBD"
                                   "A"));
  EXPECT_FALSE(ContainsIgnoringCase(line,
                                    "X\xEF\xBF\xBD\xEF\xBF\xBD"
                                    "A"));
}

TEST_F(LogReaderTest, KeepsTheNewest5000AndCountsAll) {
  std::string content;
  for (int i = 0; i < 6000; ++i) {
    // The minutes wrap after 3600 entries, so entry 3600 is stamped 10:00:00 again while 3599 has
    // 10:59:59. The expected order therefore follows the position in the file; sorting by time
    // would put 3599 first.
    content += fmt::format("2026-01-01 10:{:02}:{:02}.000 INF #2 [n] {}\n", i / 60 % 60, i % 60, i);
  }
  WriteFile("Lumora-20260101-100000-1.log", content);
  const LogQueryResult result = LogReader::Query(folder_, "", LogLevel::kDebug);
  EXPECT_EQ(result.total, 6000);
  ASSERT_EQ(result.entries.size(), 5000u);
  // With 0 to 5999 written and 5000 kept, the newest is 5999 and the oldest kept is 1000, while
  // total still counts all 6000.
  EXPECT_EQ(result.entries.front().message, "5999");
  EXPECT_EQ(result.entries.back().message, "1000");
}

TEST_F(LogReaderTest, AMissingFolderGivesAnEmptyResult) {
  const LogQueryResult result = LogReader::Query(folder_ / "absent", "", LogLevel::kDebug);
  EXPECT_TRUE(result.entries.empty());
  EXPECT_EQ(result.total, 0);
  EXPECT_EQ(LogExports::ToJson(result), R"({"total":0,"entries":[]})");
}

TEST_F(LogReaderTest, QueryJsonCarriesEveryFieldInOrder) {
  WriteFile("Lumora-20260101-100000-1.log",
            "2026-01-01 10:00:01.000 WRN #3 [lights/hue] \"quoted\" \xC3\xA9\n");
  const std::string json = LogExports::ToJson(LogReader::Query(folder_, "", LogLevel::kDebug));
  EXPECT_EQ(json,
            R"({"total":1,"entries":[{"time":"2026-01-01 10:00:01.000","level":2,"thread":3,)"
            R"("category":"lights","subcategory":"hue","message":"\u0022quoted\u0022 \u00E9",)"
            R"("text":"2026-01-01 10:00:01.000 WRN #3 [lights/hue] \u0022quoted\u0022 \u00E9",)"
            R"("file":"Lumora-20260101-100000-1.log"}]})");
  const auto parsed = boost::json::parse(json);
  EXPECT_EQ(parsed.at("entries").at(0).at("message").as_string(), "\"quoted\" \xC3\xA9");
}

}  // namespace
}  // namespace lumora::core
