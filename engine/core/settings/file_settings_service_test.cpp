/*
 * Drives the settings store against real files in a temporary folder and checks what reaches the
 * disk, the log and the trace. Most tests change the store, then call Flush or destroy it before
 * reading the file, because a writer thread saves on its own schedule. Whether a write took place
 * is judged by the file's inode or by counting disk steps through a hook. Timing tests use a
 * virtual clock where they can, while the stall and kill tests run in real time.
 */
#include "engine/core/settings/file_settings_service.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "engine/base/json/json_reader.h"
#include "engine/core/log/trace.h"
#include "engine/core/settings/prefixed_settings_service.h"
#include "testing/eventually.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Gathers trace lines for the tests. It locks because lines can come from the store's writer
// thread as well as from the test.
class TraceCollector : public ITraceListener {
 public:
  void Write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    partial_ += text;
  }
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mutex_);
    // Text passed to Write earlier becomes the start of this line.
    lines_.push_back(partial_ + std::string(text));
    partial_.clear();
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::string partial_;
  std::vector<std::string> lines_;
};

// A missing file reads as an empty string, so callers can poll for a file that isn't there yet.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, std::string_view content) {
  // The temporary stream closes at the end of the statement, so the content is in the file when
  // this returns.
  std::ofstream(p, std::ios::binary) << content;
}

// A save renames a new file into place, so a changed inode shows that a save happened even when
// the content is the same. A missing file gives 0.
ino_t Inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FileSettingsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::path(::testing::TempDir()) /
            fmt::format("settings-{}-{}", ::getpid(),
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    path_ = root_ / "settings.json";
    bak_ = root_ / "settings.json.bak";
    Trace::AddListener(trace_);
  }
  void TearDown() override {
    // Trace is shared by the whole process, so the listener has to come off before the next test
    // adds its own.
    Trace::RemoveListener(trace_);
    fs::remove_all(root_);
  }
  // Reads path_ when called, so a test may point it elsewhere first. Waits between read attempts
  // are recorded instead of slept.
  std::unique_ptr<FileSettingsService> Open() {
    return std::make_unique<FileSettingsService>(
        path_, SystemClock::Instance(),
        FileSettingsService::Options{.sleep = [this](Duration d) { sleeps_.push_back(d); }});
  }

  fs::path root_, path_, bak_;
  lumora::testing::ScopedAppLog log_;
  std::shared_ptr<TraceCollector> trace_ = std::make_shared<TraceCollector>();
  std::vector<Duration> sleeps_;
};

TEST_F(FileSettingsServiceTest, FirstChangeCreatesFolderAndPrivateFileWithoutLeftovers) {
  // Neither of the two inner folders exists. Opening and reading must not create anything; the
  // first save has to create both.
  path_ = root_ / "Kivo" / "Lumora" / "settings.json";
  auto store = Open();
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(store->Get("Onboarding_Finished", false), false);
  store->Set("Onboarding_Finished", true);
  store->Set("name", "Desk \"lamp\" \xC3\xA9 \n\t");
  store->Flush();
  EXPECT_EQ(ReadFile(path_),
            "{\n  \"Onboarding_Finished\": \"True\",\n  \"name\": \"Desk \\u0022lamp\\u0022 "
            "\\u00E9 \\n\\t\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // Readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
  EXPECT_THAT(trace_->Lines(), IsEmpty());

  // The first store has to be gone before the file is opened again: its destructor joins the
  // writer.
  store.reset();
  auto again = Open();
  EXPECT_EQ(again->Get("name", ""), "Desk \"lamp\" \xC3\xA9 \n\t");
  EXPECT_TRUE(again->Get("Onboarding_Finished", false));
}

TEST_F(FileSettingsServiceTest, LoadsFixtures) {
  struct Case {
    std::string name;
    std::string content;
    std::map<std::string, std::string> values;  // what loads
    bool fault;                                 // logged as a warning and kept as ".bak"
  };
  const std::vector<Case> cases = {
      {"object", R"({"a": "1", "b": "x"})", {{"a", "1"}, {"b", "x"}}, false},
      {"empty object", "{}", {}, false},
      {"null", "null", {}, false},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\": \"1\"}", {{"a", "1"}}, false},
      {"escapes",
       R"({"k\u00e9\n": "\ud83d\ude00\/\"\\"})",
       {{"k\xC3\xA9\n", "\xF0\x9F\x98\x80/\"\\"}},
       false},
      {"array", R"(["a", "b"])", {}, true},
      // A damaged file keeps every whole string member before its first fault.
      {"number member", R"({"a": "1", "b": 2, "c": "3"})", {{"a", "1"}}, true},
      {"null member", R"({"a": null})", {}, true},
      {"truncated", R"({"a": "1", "b)", {{"a", "1"}}, true},
      {"lost its closing brace",
       "{\n  \"a\": \"1\",\n  \"b\": \"x\"\n",
       {{"a", "1"}, {"b", "x"}},
       true},
      {"trailing comma", R"({"a": "1",})", {{"a", "1"}}, true},
      {"comment", "{\"a\": \"1\" /* x */}", {{"a", "1"}}, true},
      {"bad escape", R"({"a": "1", "b": "\q", "c": "3"})", {{"a", "1"}}, true},
      {"repeated name before the fault", R"({"a": "1", "a": "2", "b": [})", {{"a", "2"}}, true},
      // One bad byte costs only the character it broke, not the whole file.
      {"bad UTF-8 in a value", "{\"a\": \"\xC3\x28\"}", {{"a", "\xEF\xBF\xBD("}}, false},
      {"bad UTF-8 beside good values",
       "{\"a\": \"1\", \"light.x.name\": \"B\xFCro\", \"z\": \"2\"}",
       {{"a", "1"}, {"light.x.name", "B\xEF\xBF\xBDro"}, {"z", "2"}},
       false},
      {"bad UTF-8 in a key",
       "{\"a\": \"1\", \"k\xE2\x82\": \"v\"}",
       {{"a", "1"}, {"k\xEF\xBF\xBD", "v"}},
       false},
      {"bad UTF-8 outside a string", "{\"a\": \"1\" \xFF}", {{"a", "1"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A readable copy left by an earlier case would not be replaced and would spoil the check of
    // this one.
    fs::remove(bak_);
    WriteFile(path_, c.content);
    // The log is shared by all cases, so each looks only at what it added.
    const std::size_t entries_before = log_.Entries().size();
    auto store = Open();
    for (const auto& [k, v] : c.values) EXPECT_EQ(store->GetText(k), v);
    // The loop above finds missing or wrong values; this line and the count below find entries
    // that should not have loaded.
    EXPECT_EQ(store->GetText("a").has_value(), c.values.contains("a"));
    EXPECT_EQ(store->KeysWithPrefix("").size(), c.values.size());
    const auto entries = log_.Entries();
    if (c.fault) {
      ASSERT_EQ(entries.size(), entries_before + 1);
      EXPECT_EQ(entries.back().level, LogLevel::kWarning);
      const std::string expected =
          c.values.empty()
              ? fmt::format("[FileSettingsService] '{}' could not be parsed and has been reset: ",
                            path_.string())
              : fmt::format(
                    "[FileSettingsService] '{}' could not be parsed, so only the {} "
                    "complete {} before the fault {} been kept: ",
                    path_.string(), c.values.size(), c.values.size() == 1 ? "entry" : "entries",
                    c.values.size() == 1 ? "has" : "have");
      // The wording follows the number of kept entries: none reads as a reset, one as "1 complete
      // entry ... has", two as "2 complete entries ... have".
      EXPECT_THAT(entries.back().message, HasSubstr(expected));
      EXPECT_EQ(ReadFile(bak_), c.content);
      EXPECT_EQ(ReadFile(path_), c.content);  // replaced only by the next write
    } else {
      EXPECT_EQ(entries.size(), entries_before);
      EXPECT_FALSE(fs::exists(bak_));
    }
  }
}

TEST_F(FileSettingsServiceTest, AnEmptyFileLeavesAFullerBackupAlone) {
  WriteFile(bak_, R"({"kept": "yes"})");
  WriteFile(path_, "");
  auto store = Open();
  EXPECT_EQ(ReadFile(bak_), R"({"kept": "yes"})");
  // Trace lines reach the app log too, so the warning about the file and the note about the copy
  // both appear, in that order.
  EXPECT_THAT(log_.Messages(),
              ElementsAre(HasSubstr("could not be parsed and has been reset"),
                          fmt::format("[FileSettingsService] '{}' is empty, so '{}' has been left "
                                      "as it was \u2014 it holds more than this file does.",
                                      path_.string(), bak_.string())));
}

TEST_F(FileSettingsServiceTest, ASecondCorruptionKeepsTheLastReadableBackup) {
  // First a hand-edited file with a number in it: the user's data goes to ".bak".
  const std::string users_data = R"({"light.a.name": "Desk", "light.a.brightness": 40})";
  // The number 40 is not a string, so loading stops there and only the name is kept in memory. The
  // copy still holds the whole text, brightness included.
  WriteFile(path_, users_data);
  Open()->Set("fresh", "1");
  // The temporary store is already destroyed, so "fresh" has been saved over the bad file. The
  // copy was made earlier, on load.
  EXPECT_EQ(ReadFile(bak_), users_data);
  // Then the file is damaged again: the backup that still reads is not overwritten.
  WriteFile(path_, "{\"fresh\": \"1\"");
  auto store = Open();
  EXPECT_EQ(ReadFile(bak_), users_data);
  EXPECT_THAT(trace_->Lines().back(), HasSubstr("has been left as it was"));
  // A backup that holds nothing readable is replaced as usual.
  WriteFile(bak_, "garbage");
  // Not readable as settings either, yet it replaces the old copy: what counts is whether the
  // existing copy holds anything worth keeping.
  WriteFile(path_, "[1]");
  Open();
  EXPECT_EQ(ReadFile(bak_), "[1]");
}

TEST_F(FileSettingsServiceTest, AnUnreadableFileIsRetriedFiveTimesThenThrown) {
  fs::create_directories(path_);  // reading a folder fails with an I/O error
  EXPECT_THROW(Open(), std::system_error);
  // Five attempts have four waits between them, and the last failure is thrown rather than traced.
  EXPECT_EQ(sleeps_, std::vector<Duration>(4, std::chrono::milliseconds(250)));
  const auto lines = trace_->Lines();
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_THAT(lines[i], HasSubstr(fmt::format("[FileSettingsService] '{}' unreadable (attempt "
                                                "{}/5): ",
                                                path_.string(), i + 1)));
  }
}

TEST_F(FileSettingsServiceTest, TypedReadsFallBackAndTraceWithoutShowingSecrets) {
  WriteFile(path_, R"({"flag": "yes", "upper": " TRUE ", "big": "3000000000",
      "ratio": "1,000.5", "hue.bridge.1.username": "s3cr3t-user", "tuya.x.localKey": "abc"})");
  auto store = Open();
  // "yes" is no boolean, so the default comes back; " TRUE " passes despite its spaces and
  // capitals.
  EXPECT_EQ(store->Get("flag", true), true);
  EXPECT_EQ(store->Get("upper", false), true);
  // 3000000000 is above the 32-bit signed maximum of 2147483647 but fits the unsigned and 64-bit
  // types, so only this read falls back.
  EXPECT_EQ(store->Get("big", std::int32_t{7}), 7);
  EXPECT_EQ(store->Get("big", std::int64_t{7}), 3000000000);
  EXPECT_EQ(store->Get("big", std::uint32_t{7}), 3000000000u);
  // The comma is taken as a thousands separator.
  EXPECT_EQ(store->Get("ratio", 0.0), 1000.5);
  EXPECT_EQ(store->Get("hue.bridge.1.username", 5), 5);
  EXPECT_EQ(store->Get("tuya.x.localKey", 1.5), 1.5);
  EXPECT_EQ(store->Get("flag", "default"), "yes");
  EXPECT_EQ(store->Get("missing", "default"), "default");
  const auto lines = trace_->Lines();
  // Only the four failed conversions leave a line. Reads that succeed and the read of a missing
  // key leave none.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[0], HasSubstr("[FileSettingsService] 'flag' = 'yes' is not a Boolean, using "
                                  "the default: "));
  EXPECT_THAT(lines[1], HasSubstr("'big' = '3000000000' is not a Int32, using the default: "));
  EXPECT_THAT(lines[2], HasSubstr("'hue.bridge.1.username' = (hidden) is not a Int32"));
  EXPECT_THAT(lines[3], HasSubstr("'tuya.x.localKey' = (hidden) is not a Double"));
  for (const auto& line : lines) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("s3cr3t")));
    EXPECT_THAT(line, ::testing::Not(HasSubstr("abc")));
  }
  EXPECT_EQ(store->GetText("flag"), "yes");  // the stored text stays
}

TEST_F(FileSettingsServiceTest, ValuesRoundTripThroughTheFile) {
  {
    // There is no Flush here: leaving the block destroys the store, and that saves what is
    // pending.
    auto store = Open();
    store->Set("b", true);
    store->Set("i", std::int32_t{-12});
    store->Set("l", std::int64_t{-9000000000});
    store->Set("u", std::uint32_t{4000000000u});
    store->Set("d", 0.1);
    store->Set("e", 1.5e-7);
    // A null pointer is stored as empty text, so the key exists afterwards.
    store->Set("n", static_cast<const char*>(nullptr));
    store->Set("s", std::string("text"));
  }
  auto store = Open();
  EXPECT_EQ(store->GetText("b"), "True");
  EXPECT_EQ(store->GetText("d"), "0.1");
  // The exponent is written with a capital E and at least two digits, and still reads back as the
  // same number below.
  EXPECT_EQ(store->GetText("e"), "1.5E-07");
  EXPECT_EQ(store->GetText("n"), "");
  EXPECT_EQ(store->Get("i", 0), -12);
  EXPECT_EQ(store->Get("l", std::int64_t{0}), -9000000000);
  EXPECT_EQ(store->Get("u", 0u), 4000000000u);
  EXPECT_EQ(store->Get("d", 0.0), 0.1);
  EXPECT_EQ(store->Get("e", 0.0), 1.5e-7);
  EXPECT_EQ(store->Get("s", ""), "text");
}

TEST_F(FileSettingsServiceTest, OnlyRealChangesWrite) {
  auto store = Open();
  store->Set("a", "1");
  store->Flush();
  const ino_t first = Inode(path_);
  // Removing absent keys counts as no change, so the Flush finds nothing to save and the inode
  // stays.
  store->Delete("absent");
  store->Apply({.remove = {"absent", "also absent"}});
  store->Flush();
  EXPECT_EQ(Inode(path_), first);
  store->Set("a", "1");  // equal text still counts as a change
  store->Flush();
  const ino_t second = Inode(path_);
  EXPECT_NE(second, first);
  store->Delete("a");
  store->Flush();
  EXPECT_NE(Inode(path_), second);
  // Deleting the last key leaves an empty object, not an empty or missing file.
  EXPECT_EQ(ReadFile(path_), "{}");
}

TEST_F(FileSettingsServiceTest, AFailedWriteStaysPendingUntilItSucceeds) {
  path_ = root_ / "blocked" / "settings.json";
  // A plain file in the folder's place makes the save fail for any user; permission bits would not
  // stop root.
  WriteFile(root_ / "blocked", "a file where the folder should be");
  auto store = Open();
  store->Set("a", "1");
  EXPECT_THROW(store->Flush(), std::exception);
  EXPECT_EQ(store->GetText("a"), "1");  // the map keeps the change
  store->Set("b", "2");
  EXPECT_THROW(store->Flush(), std::exception);
  fs::remove(root_ / "blocked");
  // No new change is needed: the failed ones still count as unsaved, so Flush tries them again.
  store->Flush();
  EXPECT_THAT(ReadFile(path_), HasSubstr("\"a\": \"1\""));
  // The failure is told once, however often the save is tried again.
  const auto messages = log_.Messages();
  // The writer's own attempts and both Flush calls can each fail here, in any mix, but there is no
  // success between them to allow a second warning.
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) {
                            return m.find("could not be saved") != std::string::npos;
                          }),
            1);
}

// Several texts are one change: all of them reach the map before the one write, so a write that
// fails leaves every one pending, and through a prefixed view as well.
TEST_F(FileSettingsServiceTest, SeveralTextsAreOneChange) {
  path_ = root_ / "blocked" / "settings.json";
  WriteFile(root_ / "blocked", "a file where the folder should be");
  auto file = std::shared_ptr<FileSettingsService>(Open());
  PrefixedSettingsService view(file, "light.");
  view.SetTexts({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  EXPECT_THROW(file->Flush(), std::exception);
  EXPECT_EQ(file->GetText("light.a"), "1");
  EXPECT_EQ(file->GetText("light.c"), "3") << "every entry reached the map before the write";
  fs::remove(root_ / "blocked");
  // A change to another key is enough to bring the earlier three along, since a save writes the
  // whole map.
  file->SetTexts({{"d", "4"}});
  file->Flush();
  EXPECT_EQ(json::Parse(ReadFile(path_)),
            json::Parse(R"({"light.a": "1", "light.b": "2", "light.c": "3", "d": "4"})"));
}

TEST_F(FileSettingsServiceTest, RewriteAllRenamesKeysAndValues) {
  // "light.new1.name" already exists, so renaming the old1 entry drops "Desk" and keeps "Kept".
  // The old2 entry has no such clash and moves with its value.
  WriteFile(path_, R"({"light.old1.name": "Desk", "light.new1.name": "Kept",
      "light.old2.name": "Side", "nav.order": "old1,old2", "other": "x"})");
  auto store = Open();
  const auto rewrite = [](std::string_view text) {
    std::string out(text);
    for (const auto& [from, to] : {std::pair{"old1", "new1"}, std::pair{"old2", "new2"}}) {
      // Replaces each occurrence in turn. The search may restart from the beginning because the
      // new text doesn't contain the old one.
      for (auto at = out.find(from); at != std::string::npos; at = out.find(from)) {
        out.replace(at, std::string_view(from).size(), to);
      }
    }
    return out;
  };
  store->RewriteAll(rewrite);
  store.reset();
  const auto doc = json::Parse(ReadFile(path_));
  EXPECT_EQ(doc, json::Parse(R"({"light.new1.name": "Kept", "light.new2.name": "Side",
      "nav.order": "new1,new2", "other": "x"})"));

  // A rewrite that alters nothing is no change, so even the save in the temporary store's
  // destructor leaves the file alone.
  const ino_t before = Inode(path_);
  Open()->RewriteAll([](std::string_view t) { return std::string(t); });
  EXPECT_EQ(Inode(path_), before);
}

TEST_F(FileSettingsServiceTest, PrefixedViewsStack) {
  auto file = std::shared_ptr<FileSettingsService>(Open());
  auto outer = std::make_shared<PrefixedSettingsService>(file, "A.");
  PrefixedSettingsService inner(outer, "B.");
  inner.Set("K", 3);
  // Each view puts its prefix in front and passes the key on, so the outer prefix ends up first.
  EXPECT_EQ(file->GetText("A.B.K"), "3");
  EXPECT_EQ(inner.Get("K", 0), 3);
  inner.Set("bad", "x");
  EXPECT_EQ(inner.Get("bad", 9), 9);
  // The trace shows the full key as stored in the file, not the short one the caller used.
  EXPECT_THAT(trace_->Lines().back(), HasSubstr("'A.B.bad' = 'x' is not a Int32"));
  inner.Delete("K");
  EXPECT_FALSE(file->GetText("A.B.K").has_value());
  EXPECT_THROW(PrefixedSettingsService(nullptr, "p"), std::invalid_argument);
}

// Counts the disk steps of every save, and holds a save at its file flush when asked to.
struct DiskSteps {
  // Atomic because a save can run on the writer thread or on the thread that calls Flush.
  std::atomic<int> syncs{0};
  std::atomic<int> renames{0};
  std::function<void()> at_file_sync;  // set before the store is opened

  base::DurableStepHook Hook() {
    return [this](base::DurableStep step) {
      // Renames are counted apart; the other steps are counted as syncs. One save gives one rename
      // and two syncs, one for the file and one for its folder.
      if (step == base::DurableStep::kRename) {
        ++renames;
        return;
      }
      ++syncs;
      if (step == base::DurableStep::kSyncFile && at_file_sync) at_file_sync();
    };
  }
};

// A batch of texts and removals is one save, through a prefixed view as well; removing only
// absent keys is no change at all.
TEST_F(FileSettingsServiceTest, ABatchIsOneSaveOfAllItsChanges) {
  WriteFile(path_, R"({"scene.a.name": "A", "scene.a.lights": "x", "other": "kept"})");
  DiskSteps disk;
  auto file = std::make_shared<FileSettingsService>(
      path_, SystemClock::Instance(), FileSettingsService::Options{.durable_hook = disk.Hook()});
  PrefixedSettingsService view(file, "scene.");
  // The view takes its own prefix off the keys it returns, and they come back in sorted order.
  EXPECT_THAT(view.KeysWithPrefix("a."), ElementsAre("a.lights", "a.name"));
  view.Apply({.set = {{"b.name", "B"}, {"b.lights", "y"}}, .remove = {"a.name", "a.lights"}});
  file->Flush();
  // The writer and the Flush race for this save. Whichever comes second finds nothing unsaved, so
  // the count is exact either way.
  EXPECT_EQ(disk.renames, 1);
  EXPECT_EQ(disk.syncs, 2) << "the file and its folder";
  EXPECT_EQ(json::Parse(ReadFile(path_)),
            json::Parse(R"({"scene.b.name": "B", "scene.b.lights": "y", "other": "kept"})"));
  view.Apply({.remove = {"a.name", "c.name"}});
  file->Flush();
  EXPECT_EQ(disk.renames, 1);
}

// The writer saves outside the lock of the values: while a save is held at its file flush for
// 500 ms, reads and changes on another thread go on at memory speed, and the changes made
// meanwhile reach the disk with the next save.
TEST_F(FileSettingsServiceTest, ReadsAndChangesDoNotWaitForASlowSave) {
  constexpr auto kStall = std::chrono::milliseconds(500);
  std::promise<void> stalled;
  std::atomic<bool> in_stall{false};
  std::atomic<int> stalls{0};
  DiskSteps disk;
  disk.at_file_sync = [&] {
    // Only the first save stalls. Later ones must return here because a promise can be fulfilled
    // just once.
    if (stalls++ > 0) return;
    // Set before the promise, so the other thread can't start its loop and find the flag still
    // false.
    in_stall = true;
    stalled.set_value();
    std::this_thread::sleep_for(kStall);
    in_stall = false;
  };
  // Declared after the hook and the variables it uses, so the store is destroyed first and its
  // writer is gone before they are.
  auto store = std::make_unique<FileSettingsService>(
      path_, SystemClock::Instance(), FileSettingsService::Options{.durable_hook = disk.Hook()});
  store->Set("Lumora_Theme", "dark");  // wakes the writer, which stalls
  stalled.get_future().wait();

  using Clock = std::chrono::steady_clock;
  Clock::duration slowest{};
  int calls = 0;
  auto other = std::async(std::launch::async, [&] {
    // Ends after 200 rounds or with the stall, whichever is first, so the calls timed here begin
    // while the save is held. i % 10 limits the writes to ten keys.
    for (int i = 0; i < 200 && in_stall; ++i) {
      const auto start = Clock::now();
      store->Set(fmt::format("light.desk-{}.name", i % 10), fmt::format("Desk {}", i));
      EXPECT_EQ(store->Get("Lumora_Theme", ""), "dark");
      slowest = std::max(slowest, Clock::now() - start);
      ++calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // slowest and calls are plain variables; they may be read only once the other thread has
  // finished.
  other.get();
  ASSERT_GT(calls, 50) << "the calls ran during the stall";
  // A call that waited for the save would take most of the 500 ms, so this limit tells the two
  // apart and still leaves room for a busy machine.
  EXPECT_LT(slowest, std::chrono::milliseconds(100));
  RecordProperty(
      "slowest_call_us",
      static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()));
  std::cout << "slowest get and set during a 500 ms save: "
            << std::chrono::duration<double, std::micro>(slowest).count() << " us over " << calls
            << " calls\n";
  store->Flush();
  const auto doc = json::Parse(ReadFile(path_)).as_object();
  EXPECT_EQ(doc.at("Lumora_Theme"), "dark");
  // The theme plus one entry per light key; with more than ten calls that makes 11.
  EXPECT_EQ(doc.size(), 1u + std::min(calls, 10));
}

// A change the user made wakes the writer at once; a coalesced one waits for its window (or a
// change that does not wait, or a Flush), and many of them make one save.
TEST_F(FileSettingsServiceTest, CoalescedChangesWaitForTheirWindow) {
  lumora::testing::VirtualClock clock;
  DiskSteps disk;
  auto store = std::make_unique<FileSettingsService>(
      path_, clock, FileSettingsService::Options{.durable_hook = disk.Hook()});
  // Polls the file because the writer saves on its own thread, some time after the change or the
  // clock step that woke it.
  const auto on_disk = [this](const std::string& key) {
    return lumora::testing::Eventually([&] {
      const std::string text = ReadFile(path_);
      return text.find(key) != std::string::npos;
    });
  };

  for (int i = 1; i <= 20; ++i) {
    store->Apply({.set = {{"light.desk.usage.brightness", std::to_string(i)}}, .coalesce = true});
  }
  // Real time, to give the writer a chance to save too early. The virtual clock stands still, so
  // the window can't end.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(disk.renames, 0) << "nothing is saved before the window ends";
  clock.Advance(FileSettingsService::kCoalesceDelay);
  // Twenty changes to one key leave only the last value, and the rename count below shows that
  // they made one save.
  ASSERT_TRUE(on_disk("\"light.desk.usage.brightness\": \"20\""));
  EXPECT_EQ(disk.renames, 1);

  store->Apply({.set = {{"light.desk.usage.powerOn", "1"}}, .coalesce = true});
  // This change doesn't wait, and its save takes the whole map, so the coalesced one before it
  // reaches the disk in the same write.
  store->Set("Onboarding_Finished", true);
  ASSERT_TRUE(on_disk("Onboarding_Finished")) << "without the clock moving";
  EXPECT_THAT(ReadFile(path_), HasSubstr("light.desk.usage.powerOn"));

  store->Apply({.set = {{"light.desk.usage.colour", "1"}}, .coalesce = true});
  store->Flush();
  EXPECT_THAT(ReadFile(path_), HasSubstr("light.desk.usage.colour"));
  const int saves = disk.renames;
  // Flush has already saved the change and cancelled its timer, so moving past the window must
  // cause no further write.
  clock.Advance(FileSettingsService::kCoalesceDelay);
  store->Flush();
  EXPECT_EQ(disk.renames, saves) << "the window of a change already saved saves nothing";

  store->Dispose();
  // The writer has ended, so Set saves before it returns and the file can be read without a Flush
  // or polling.
  store->Set("after", "dispose");
  EXPECT_THAT(ReadFile(path_), HasSubstr("\"after\"")) << "saved by the changing call";
}

// A save that takes over a second is told once, with its time.
TEST_F(FileSettingsServiceTest, ASlowSaveIsLoggedOnceWithItsTime) {
  lumora::testing::VirtualClock clock;
  DiskSteps disk;
  // Moves the clock on in the middle of the save, so each one appears to take exactly 1500 ms,
  // over the limit of one second, without any real waiting.
  disk.at_file_sync = [&clock] { clock.Advance(std::chrono::milliseconds(1500)); };
  auto store = std::make_unique<FileSettingsService>(
      path_, clock, FileSettingsService::Options{.durable_hook = disk.Hook()});
  // Each round makes a change and flushes it, so at least three slow saves happen although only
  // the first is reported.
  for (int i = 0; i < 3; ++i) {
    store->Set("a", i);
    store->Flush();
  }
  std::vector<std::string> slow;
  for (const auto& e : log_.Entries()) {
    if (e.message.find("took") != std::string::npos) {
      EXPECT_EQ(e.level, LogLevel::kWarning);
      slow.push_back(e.message);
    }
  }
  EXPECT_THAT(slow, ElementsAre(fmt::format(
                        "[FileSettingsService] saving '{}' took 1500 ms; the disk is slow",
                        path_.string())));
}

// A writer process killed at random moments never leaves a torn, empty or missing file.
TEST_F(FileSettingsServiceTest, AKilledWriterLeavesAWholeFile) {
  {
    // The block closes the store, which puts all 1000 seed entries on disk and ends its writer
    // thread before the first fork.
    auto store = Open();
    for (int i = 0; i < 1000; ++i) store->Set(fmt::format("seed.{}", i), std::string(40, 's'));
  }
  // Random so that runs differ, and traced so that a failing run's delays can be repeated.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileSettingsService store(path_, SystemClock::Instance());
      // The child has no way out of this loop but the signal. The changing lengths, 0 to 299
      // characters, make the file's size vary from save to save.
      for (std::int64_t i = 0;; ++i) {
        store.Set(fmt::format("round.{}", i % 97),
                  std::string(static_cast<std::size_t>(i % 300), 'v'));
      }
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms that a signal ended the child; a normal exit would mean it had left its loop.
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string content = ReadFile(path_);
    ASSERT_FALSE(content.empty()) << "round " << round;
    boost::json::value doc;
    ASSERT_NO_THROW(doc = json::Parse(content)) << "round " << round;
    ASSERT_TRUE(doc.is_object());
    // The child loads the seeds and only adds or changes its own keys, up to 97 of them, so a
    // whole file holds at least the 1000 seeds.
    EXPECT_GE(doc.get_object().size(), 1000u);
    for (const auto& m : doc.get_object()) ASSERT_TRUE(m.value().is_string());
  }
  auto store = Open();
  EXPECT_EQ(store->GetText("seed.999"), std::string(40, 's'));
  // Nothing was traced in this process, so neither the first store nor this one had trouble
  // loading the file.
  EXPECT_THAT(trace_->Lines(), IsEmpty());
}

}  // namespace
}  // namespace lumora::core
