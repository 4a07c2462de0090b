#include "engine/core/settings/file_settings_service.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "engine/base/json/json_reader.h"
#include "engine/core/log/trace.h"
#include "engine/core/settings/prefixed_settings_service.h"

namespace lumora::core {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class TraceCollector : public ITraceListener {
 public:
  void Write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    partial_ += text;
  }
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mutex_);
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, std::string_view content) {
  std::ofstream(p, std::ios::binary) << content;
}

ino_t Inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class FileSettingsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    Trace::RemoveListener(trace_);
    fs::remove_all(root_);
  }
  std::unique_ptr<FileSettingsService> Open() {
    return std::make_unique<FileSettingsService>(path_,
                                                 [this](Duration d) { sleeps_.push_back(d); });
  }

  fs::path root_, path_, bak_;
  std::shared_ptr<TraceCollector> trace_ = std::make_shared<TraceCollector>();
  std::vector<Duration> sleeps_;
};

TEST_F(FileSettingsServiceTest, FirstChangeCreatesFolderAndPrivateFileWithoutLeftovers) {
  path_ = root_ / "Kivo" / "Lumora" / "settings.json";
  auto store = Open();
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(store->Get("Onboarding_Finished", false), false);
  store->Set("Onboarding_Finished", true);
  store->Set("name", "Desk \"lamp\" \xC3\xA9 \n\t");
  EXPECT_EQ(ReadFile(path_),
            "{\n  \"Onboarding_Finished\": \"True\",\n  \"name\": \"Desk \\u0022lamp\\u0022 "
            "\\u00E9 \\n\\t\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));
  EXPECT_THAT(trace_->Lines(), IsEmpty());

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
    bool reset;                                 // traced and kept as ".bak"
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
      {"number member", R"({"a": "1", "b": 2})", {}, true},
      {"null member", R"({"a": null})", {}, true},
      {"truncated", R"({"a": "1", "b)", {}, true},
      {"trailing comma", R"({"a": "1",})", {}, true},
      {"comment", "{\"a\": \"1\" /* x */}", {}, true},
      // One bad byte costs only the character it broke, not the whole file.
      {"bad UTF-8 in a value", "{\"a\": \"\xC3\x28\"}", {{"a", "\xEF\xBF\xBD("}}, false},
      {"bad UTF-8 beside good values",
       "{\"a\": \"1\", \"light.x.name\": \"B\xFCro\", \"z\": \"2\"}",
       {{"a", "1"}, {"light.x.name", "B\xEF\xBF\xBDro"}, {"z", "2"}},
       false},
      {"bad UTF-8 in a key", "{\"a\": \"1\", \"k\xE2\x82\": \"v\"}",
       {{"a", "1"}, {"k\xEF\xBF\xBD", "v"}},
       false},
      {"bad UTF-8 outside a string", "{\"a\": \"1\" \xFF}", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bak_);
    WriteFile(path_, c.content);
    const std::size_t traces_before = trace_->Lines().size();
    auto store = Open();
    for (const auto& [k, v] : c.values) EXPECT_EQ(store->GetText(k), v);
    EXPECT_EQ(store->GetText("a").has_value(), c.values.contains("a"));
    const auto lines = trace_->Lines();
    if (c.reset) {
      ASSERT_EQ(lines.size(), traces_before + 1);
      EXPECT_THAT(lines.back(),
                  HasSubstr(fmt::format("[FileSettingsService] '{}' could not be parsed and has "
                                        "been reset: ",
                                        path_.string())));
      EXPECT_EQ(ReadFile(bak_), c.content);
      EXPECT_EQ(ReadFile(path_), c.content);  // replaced only by the next write
    } else {
      EXPECT_EQ(lines.size(), traces_before);
      EXPECT_FALSE(fs::exists(bak_));
    }
  }
}

TEST_F(FileSettingsServiceTest, AnEmptyFileLeavesAFullerBackupAlone) {
  WriteFile(bak_, R"({"kept": "yes"})");
  WriteFile(path_, "");
  auto store = Open();
  EXPECT_EQ(ReadFile(bak_), R"({"kept": "yes"})");
  EXPECT_THAT(trace_->Lines(),
              ElementsAre(HasSubstr("could not be parsed and has been reset"),
                          fmt::format("[FileSettingsService] '{}' is empty, so '{}' has been left "
                                      "as it was \u2014 it holds more than this file does.",
                                      path_.string(), bak_.string())));
}

TEST_F(FileSettingsServiceTest, ASecondCorruptionKeepsTheLastReadableBackup) {
  // First a hand-edited file with a number in it: the user's data goes to ".bak".
  const std::string users_data = R"({"light.a.name": "Desk", "light.a.brightness": 40})";
  WriteFile(path_, users_data);
  Open()->Set("fresh", "1");
  EXPECT_EQ(ReadFile(bak_), users_data);
  // Then the file is damaged again: the backup that still reads is not overwritten.
  WriteFile(path_, "{\"fresh\": \"1\"");
  auto store = Open();
  EXPECT_EQ(ReadFile(bak_), users_data);
  EXPECT_THAT(trace_->Lines().back(), HasSubstr("has been left as it was"));
  // A backup that holds nothing readable is replaced as usual.
  WriteFile(bak_, "garbage");
  WriteFile(path_, "[1]");
  Open();
  EXPECT_EQ(ReadFile(bak_), "[1]");
}

TEST_F(FileSettingsServiceTest, AnUnreadableFileIsRetriedFiveTimesThenThrown) {
  fs::create_directories(path_);  // reading a folder fails with an I/O error
  EXPECT_THROW(Open(), std::system_error);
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
  EXPECT_EQ(store->Get("flag", true), true);
  EXPECT_EQ(store->Get("upper", false), true);
  EXPECT_EQ(store->Get("big", std::int32_t{7}), 7);
  EXPECT_EQ(store->Get("big", std::int64_t{7}), 3000000000);
  EXPECT_EQ(store->Get("big", std::uint32_t{7}), 3000000000u);
  EXPECT_EQ(store->Get("ratio", 0.0), 1000.5);
  EXPECT_EQ(store->Get("hue.bridge.1.username", 5), 5);
  EXPECT_EQ(store->Get("tuya.x.localKey", 1.5), 1.5);
  EXPECT_EQ(store->Get("flag", "default"), "yes");
  EXPECT_EQ(store->Get("missing", "default"), "default");
  const auto lines = trace_->Lines();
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
    auto store = Open();
    store->Set("b", true);
    store->Set("i", std::int32_t{-12});
    store->Set("l", std::int64_t{-9000000000});
    store->Set("u", std::uint32_t{4000000000u});
    store->Set("d", 0.1);
    store->Set("e", 1.5e-7);
    store->Set("n", static_cast<const char*>(nullptr));
    store->Set("s", std::string("text"));
  }
  auto store = Open();
  EXPECT_EQ(store->GetText("b"), "True");
  EXPECT_EQ(store->GetText("d"), "0.1");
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
  const ino_t first = Inode(path_);
  store->Delete("absent");
  store->Flush();
  EXPECT_EQ(Inode(path_), first);
  store->Set("a", "1");  // equal text still counts as a change
  const ino_t second = Inode(path_);
  EXPECT_NE(second, first);
  store->Delete("a");
  EXPECT_NE(Inode(path_), second);
  EXPECT_EQ(ReadFile(path_), "{}");
}

TEST_F(FileSettingsServiceTest, AFailedWriteStaysPendingUntilItSucceeds) {
  path_ = root_ / "blocked" / "settings.json";
  WriteFile(root_ / "blocked", "a file where the folder should be");
  auto store = Open();
  EXPECT_THROW(store->Set("a", "1"), std::exception);
  EXPECT_EQ(store->GetText("a"), "1");  // the map keeps the change
  fs::remove(root_ / "blocked");
  store->Flush();
  EXPECT_THAT(ReadFile(path_), HasSubstr("\"a\": \"1\""));
}

// Several texts are one change: all of them reach the map before the one write, so a write that
// fails leaves every one pending, and through a prefixed view as well.
TEST_F(FileSettingsServiceTest, SeveralTextsAreOneChange) {
  path_ = root_ / "blocked" / "settings.json";
  WriteFile(root_ / "blocked", "a file where the folder should be");
  auto file = std::shared_ptr<FileSettingsService>(Open());
  PrefixedSettingsService view(file, "light.");
  EXPECT_THROW(view.SetTexts({{"a", "1"}, {"b", "2"}, {"c", "3"}}), std::exception);
  EXPECT_EQ(file->GetText("light.a"), "1");
  EXPECT_EQ(file->GetText("light.c"), "3") << "every entry reached the map before the write";
  fs::remove(root_ / "blocked");
  file->SetTexts({{"d", "4"}});
  EXPECT_EQ(json::Parse(ReadFile(path_)),
            json::Parse(R"({"light.a": "1", "light.b": "2", "light.c": "3", "d": "4"})"));
}

TEST_F(FileSettingsServiceTest, RewriteAllRenamesKeysAndValues) {
  WriteFile(path_, R"({"light.old1.name": "Desk", "light.new1.name": "Kept",
      "light.old2.name": "Side", "nav.order": "old1,old2", "other": "x"})");
  auto store = Open();
  const auto rewrite = [](std::string_view text) {
    std::string out(text);
    for (const auto& [from, to] : {std::pair{"old1", "new1"}, std::pair{"old2", "new2"}}) {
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

  const ino_t before = Inode(path_);
  Open()->RewriteAll([](std::string_view t) { return std::string(t); });
  EXPECT_EQ(Inode(path_), before);
}

TEST_F(FileSettingsServiceTest, PrefixedViewsStack) {
  auto file = std::shared_ptr<FileSettingsService>(Open());
  auto outer = std::make_shared<PrefixedSettingsService>(file, "A.");
  PrefixedSettingsService inner(outer, "B.");
  inner.Set("K", 3);
  EXPECT_EQ(file->GetText("A.B.K"), "3");
  EXPECT_EQ(inner.Get("K", 0), 3);
  inner.Set("bad", "x");
  EXPECT_EQ(inner.Get("bad", 9), 9);
  EXPECT_THAT(trace_->Lines().back(), HasSubstr("'A.B.bad' = 'x' is not a Int32"));
  inner.Delete("K");
  EXPECT_FALSE(file->GetText("A.B.K").has_value());
  EXPECT_THROW(PrefixedSettingsService(nullptr, "p"), std::invalid_argument);
}

// A writer process killed at random moments never leaves a torn, empty or missing file.
TEST_F(FileSettingsServiceTest, AKilledWriterLeavesAWholeFile) {
  {
    auto store = Open();
    for (int i = 0; i < 1000; ++i) store->Set(fmt::format("seed.{}", i), std::string(40, 's'));
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileSettingsService store(path_);
      for (std::int64_t i = 0;; ++i) {
        store.Set(fmt::format("round.{}", i % 97),
                  std::string(static_cast<std::size_t>(i % 300), 'v'));
      }
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string content = ReadFile(path_);
    ASSERT_FALSE(content.empty()) << "round " << round;
    boost::json::value doc;
    ASSERT_NO_THROW(doc = json::Parse(content)) << "round " << round;
    ASSERT_TRUE(doc.is_object());
    EXPECT_GE(doc.get_object().size(), 1000u);
    for (const auto& m : doc.get_object()) ASSERT_TRUE(m.value().is_string());
  }
  auto store = Open();
  EXPECT_EQ(store->GetText("seed.999"), std::string(40, 's'));
  EXPECT_THAT(trace_->Lines(), IsEmpty());
}

}  // namespace
}  // namespace lumora::core
