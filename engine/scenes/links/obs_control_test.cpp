/*
 * Tests ObsControl on a temporary folder that stands in for both OBS's settings and /proc, with
 * recording functions in place of starting, finding and signalling programs. The fixture's
 * Platform method wires these fakes to the fixture's own fields, so a test sets a field or
 * replaces a function, builds an ObsControl and reads back started and signalled. Restarts make
 * progress only while the test executor is driven, and DisposeAsync is run on it after them.
 */
#include "engine/scenes/links/obs_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "testing/scoped_app_log.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes::links {
namespace {

namespace fs = std::filesystem;

TEST(WithServerOn, TurnsTheServerOnAndKeepsEverythingElse) {
  EXPECT_EQ(WithServerOn(R"({"server_enabled":true})"), std::nullopt);
  EXPECT_EQ(WithServerOn(R"([1])"), std::nullopt);
  // A missing server_enabled counts as off. The password there is kept, and the key order checked
  // below shows the three settings moved behind the members that were left alone.
  const auto kept = WithServerOn(
      R"({"alerts_enabled":false,"server_password":"keep","server_port":4455,"first_load":false})");
  ASSERT_TRUE(kept);
  const auto object = boost::json::parse(*kept).as_object();
  std::vector<std::string> keys;
  for (const auto& m : object) keys.emplace_back(m.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"alerts_enabled", "server_port", "first_load",
                                            "server_enabled", "auth_required", "server_password"}));
  EXPECT_EQ(object.at("server_password"), "keep");
  EXPECT_EQ(object.at("server_port"), 4455);
  EXPECT_EQ(object.at("server_enabled"), true);
  EXPECT_EQ(object.at("auth_required"), true);
  // An empty password counts as none, so a new one of 16 characters is made.
  const auto made = WithServerOn(R"({"server_enabled":false,"server_password":""})");
  ASSERT_TRUE(made);
  const std::string password(boost::json::parse(*made).at("server_password").as_string());
  EXPECT_EQ(password.size(), 16u);
  EXPECT_EQ(
      password.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
      std::string::npos);
}

class ObsControlFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() /
            ("obs-control-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "obs/plugin_config/obs-websocket");
    fs::create_directories(root_ / "proc");
    config_ = root_ / "obs/plugin_config/obs-websocket/config.json";
  }
  void TearDown() override {
    fs::permissions(config_.parent_path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  ObsControl::Platform Platform() {
    ObsControl::Platform p;
    p.folders = {root_ / "obs"};
    p.proc = root_ / "proc";
    p.start = [this](const StartInfo& info) {
      started.push_back(info);
      return true;
    };
    // Reads obs_on_path at the time of the call, so the field may be set before or after the
    // platform is built.
    p.find_program = [this](const std::string&) { return obs_on_path; };
    // Refuses by default, which makes RestartAsync stop before it waits on a pidfd.
    p.signal = [this](int pid, int) {
      signalled.push_back(pid);
      return false;
    };
    return p;
  }
  void WriteConfig(const std::string& text, mode_t mode) {
    std::ofstream(config_) << text;
    ::chmod(config_.c_str(), mode);
  }
  void AddProcess(const std::string& pid, const std::string& comm) {
    fs::create_directories(root_ / "proc" / pid);
    std::ofstream(root_ / "proc" / pid / "comm") << comm << "\n";
  }
  fs::path root_;
  fs::path config_;
  std::vector<StartInfo> started;
  std::vector<int> signalled;
  std::optional<std::string> obs_on_path;
  testing::VirtualClock clock;
  testing::TestExecutor executor;
};

TEST_F(ObsControlFolder, TurningTheServerOnKeepsTheFileMode) {
  // 0640 is the telling case: the sibling is created as 0600, so only the fchmod can bring the
  // group's read bit back. Each round writes the server off again.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
    WriteConfig(R"({"server_enabled":false,"server_password":"pw"})", mode);
    ObsControl control(Platform(), executor.Get(), clock);
    EXPECT_EQ(control.ConfigsWithServerOff(), (std::vector<std::string>{config_.string()}));
    EXPECT_EQ(control.TurnOnServer({config_.string()}),
              (std::vector<std::string>{config_.string()}));
    struct stat st {};
    ASSERT_EQ(::stat(config_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_TRUE(control.ConfigsWithServerOff().empty());
    EXPECT_FALSE(fs::exists(config_.string() + ".lumora"));
  }
}

TEST_F(ObsControlFolder, AnUnwritableSiblingLeavesTheFileAsItWas) {
  const std::string before = R"({"server_enabled":false,"server_password":"secretpw"})";
  WriteConfig(before, 0600);
  // A folder where the new text would go: the write fails even for root.
  fs::create_directories(config_.string() + ".lumora");
  testing::ScopedAppLog log;
  ObsControl control(Platform(), executor.Get(), clock);
  EXPECT_TRUE(control.TurnOnServer({config_.string()}).empty());
  std::ifstream in(config_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  // TurnOnServer's cleanup removes the empty folder as it would a half-written file.
  EXPECT_FALSE(fs::exists(config_.string() + ".lumora"));
  bool warned = false;
  for (const auto& m : log.Messages()) {
    warned = warned || m.rfind("[scene-links] can't turn on OBS's WebSocket server: ", 0) == 0;
    // The warning goes to the log, where the file's password must not appear.
    EXPECT_EQ(m.find("secretpw"), std::string::npos);
  }
  EXPECT_TRUE(warned);
}

TEST_F(ObsControlFolder, FindsOnlyProcessesNamedObs) {
  // Only the first passes: the second has a longer comm, and the third has a folder name that is
  // not a number. The files belong to the test's user, as the owner check demands.
  AddProcess("4242", "obs");
  AddProcess("4243", "obs-ffmpeg-mux");
  AddProcess("self", "obs");
  ObsControl control(Platform(), executor.Get(), clock);
  EXPECT_EQ(control.ObsProcesses(), (std::vector<int>{4242}));
  EXPECT_TRUE(control.IsObsRunning());
}

TEST_F(ObsControlFolder, RestartWithoutObsDoesNothingAndLogsNothing) {
  testing::ScopedAppLog log;
  ObsControl control(Platform(), executor.Get(), clock);
  executor.Run(control.RestartAsync());
  EXPECT_TRUE(signalled.empty());
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(log.Messages().empty());
  executor.Run(control.DisposeAsync());
}

// The platform's own failures are logged; anything else reaches the guarded work's report.
TEST_F(ObsControlFolder, ARestartFailureIsLoggedWhenThePlatformsAndReportedOtherwise) {
  // fail throws from the signal function, in the middle of RestartAsync. Each case names the one
  // place where its failure shows up, and nullptr stands for nothing expected there.
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* warning;
    const char* guarded;
  };
  const Case cases[] = {
      {"platform",
       [] { throw std::system_error(std::make_error_code(std::errc::operation_not_permitted)); },
       "[scene-links] can't restart OBS: Operation not permitted", nullptr},
      {"unexpected", [] { throw std::logic_error("no signal table"); }, nullptr,
       "[Guarded] restart OBS failed: std::logic_error: no signal table"},
  };
  // Above any pid_max, so no real process is ever asked about.
  AddProcess("99999999", "obs");
  // The link is needed to get as far as the signal, because RestartAsync gives up when it can't
  // read exe. Its target need not exist: only the link's text is read.
  fs::create_symlink("/usr/bin/obs", root_ / "proc/99999999/exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedAppLog log;
    testing::TraceRecorder trace;
    auto platform = Platform();
    platform.signal = [&c](int, int) -> bool {
      c.fail();
      // Not reached, since both cases throw.
      return true;
    };
    ObsControl control(platform, executor.Get(), clock);
    control.StartRestart();
    // StartRestart only hands the work over; this runs it to its end.
    executor.RunUntilIdle();
    std::vector<std::string> warnings;
    for (const auto& m : log.Messages()) {
      if (m.find("can't restart OBS") != std::string::npos) warnings.push_back(m);
    }
    EXPECT_EQ(warnings,
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    EXPECT_EQ(trace.Matching("[Guarded] restart OBS"),
              c.guarded ? std::vector<std::string>{c.guarded} : std::vector<std::string>{});
    EXPECT_TRUE(started.empty());
    executor.Run(control.DisposeAsync());
  }
}

TEST_F(ObsControlFolder, OpensObsFromPathElseTheFlatpakAndLeavesASandbox) {
  struct Case {
    std::optional<std::string> on_path;
    bool sandboxed;
    StartInfo expected;
  };
  // The last case shows that a program found on PATH becomes an argument behind --host instead of
  // being run directly.
  const Case cases[] = {
      {"/usr/bin/obs", false, {"/usr/bin/obs", {}}},
      {std::nullopt, false, {"flatpak", {"run", "com.obsproject.Studio"}}},
      {"/usr/bin/obs", true, {"flatpak-spawn", {"--host", "/usr/bin/obs"}}},
  };
  for (const auto& c : cases) {
    // started belongs to the fixture and would otherwise carry over from the case before.
    started.clear();
    obs_on_path = c.on_path;
    auto platform = Platform();
    platform.host.sandboxed = c.sandboxed;
    ObsControl control(platform, executor.Get(), clock);
    EXPECT_TRUE(control.OpenObs());
    EXPECT_EQ(started, (std::vector<StartInfo>{c.expected}));
  }
}

}  // namespace
}  // namespace lumora::scenes::links
