// Error reporting through the C interface, against the fake Sentry ingest on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/eventually.h"
#include "testing/native/native_scenario.h"
#include "testing/sentry/fake_sentry_ingest.h"

namespace lumora::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

// Wall-clock time, because the test compares it with a stamp that another process writes to a
// file. The cast drops the fraction, so a stamp taken within the same second as a bound can equal
// it, and the comparisons must allow equality.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Turns an event's breadcrumbs into lines such as "[hue] text", in their order in the event, or
// just the message where a crumb has no category. An event without breadcrumbs gives an empty
// list; a crumb without a message throws from at().
std::vector<std::string> Crumbs(const boost::json::object& event) {
  std::vector<std::string> out;
  const auto* crumbs = event.if_contains("breadcrumbs");
  if (crumbs == nullptr) return out;
  for (const auto& crumb : crumbs->at("values").as_array()) {
    const auto* category = crumb.as_object().if_contains("category");
    out.push_back((category != nullptr ? "[" + std::string(category->as_string()) + "] " : "") +
                  std::string(crumb.at("message").as_string()));
  }
  return out;
}

// MatchesRegex has to match the whole string, so a DSN with another host, or with anything after
// the project number, fails.
TEST(NativeSentry, ScenariosPointTheErrorReportsAtAClosedLoopbackPort) {
  RunScenario({}, [](ScenarioContext& c) {
    const std::string dsn = Take(c.lib, c.lib.lm_setting_get_string("Sentry_Dsn", ""));
    EXPECT_THAT(dsn, MatchesRegex("http://0+@127\\.0\\.0\\.1:[0-9]+/7"));
  });
}

TEST(NativeSentry, ConsentGatesReportingAndAnAppCrashArrivesAsAFatalEvent) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    FakeSentryIngest ingest("127.0.0.65");
    lib.lm_setting_set_string("Sentry_Dsn", ingest.Dsn().c_str());

    lib.lm_setting_set_bool("Privacy_ErrorReporting", 1);
    lib.lm_sentry_consent_changed();  // before init: nothing
    EXPECT_EQ(lib.lm_sentry_is_enabled(), 0);

    // Consent is taken back so that the init below runs without it and has to leave reporting off.
    lib.lm_setting_set_bool("Privacy_ErrorReporting", 0);
    // Although reporting stays off, the text given here is kept: the event sent after consent
    // carries it as raw_description without a second init.
    lib.lm_sentry_init("Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(lib.lm_sentry_is_enabled(), 0);
    EXPECT_EQ(Take(lib, lib.lm_sentry_capture_crash("SIGSEGV", "segmentation fault", "")), "");

    lib.lm_setting_set_bool("Privacy_ErrorReporting", 1);
    lib.lm_sentry_consent_changed();
    EXPECT_EQ(lib.lm_sentry_is_enabled(), 1);
    // Logged between enabling and capturing, so that it travels as a breadcrumb of the crash
    // event. The made-up password shows whether the value is replaced while the rest of the line
    // survives.
    lib.lm_log_write(2, "hue", "the bridge echoed password=hunter2 back");
    const std::string id =
        Take(lib, lib.lm_sentry_capture_crash("SIGSEGV", "segmentation fault", "#0 main+0x10"));
    EXPECT_THAT(id, MatchesRegex("[0-9a-f]{32}"));
    // The capture waited for the send.
    const auto events = ingest.Items();
    ASSERT_THAT(events, SizeIs(1));
    const boost::json::object& e = events[0];
    EXPECT_EQ(e.at("event_id").as_string(), id);
    EXPECT_EQ(e.at("level").as_string(), "fatal");
    EXPECT_EQ(e.at("message").at("formatted").as_string(), "SIGSEGV: segmentation fault");
    // The signal name alone is the fingerprint, so Sentry groups crashes by signal, whatever their
    // message or stack text.
    EXPECT_EQ(e.at("fingerprint"), boost::json::array({"SIGSEGV"}));
    EXPECT_EQ(e.at("tags").at("crash.origin").as_string(), "front-end");
    EXPECT_EQ(e.at("tags").at("client").as_string(), "linux");
    EXPECT_EQ(e.at("extra").at("crash.details").as_string(), "#0 main+0x10");
    EXPECT_EQ(e.at("contexts").at("os").at("raw_description").as_string(),
              "Debian GNU/Linux 12 (bookworm)");
    const std::vector<std::string> crumbs = Crumbs(e);
    EXPECT_THAT(crumbs, Contains("[sentry/native] enabled (os=Debian GNU/Linux 12 (bookworm))"));
    EXPECT_THAT(crumbs, Contains("[hue] the bridge echoed password=[redacted] back"));
    // The raw body is searched, not the parsed breadcrumbs, so the password is caught in whichever
    // field it might turn up.
    const std::string body = ingest.Envelopes().at(0).request.body;
    EXPECT_THAT(body, Not(HasSubstr("hunter2")));
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // The quotes limit the match to a whole JSON string. A machine named "main" would otherwise
    // fail on the stack text "#0 main+0x10".
    EXPECT_THAT(body, Not(HasSubstr("\"" + std::string(host) + "\"")));

    lib.lm_setting_set_bool("Privacy_ErrorReporting", 0);
    lib.lm_sentry_consent_changed();
    EXPECT_EQ(lib.lm_sentry_is_enabled(), 0);
    EXPECT_EQ(Take(lib, lib.lm_sentry_capture_crash("SIGSEGV", "again", "")), "");
    EXPECT_THAT(ingest.Envelopes(), SizeIs(1));
  });
}

// Waits at most `limit` for the process; kills it past that.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid answers 0 while the child still runs, which keeps the loop polling. The
  // result is the raw wait status, to be read with the WIF macros.
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // ADD_FAILURE is used because the ASSERT macros need a void function. The caller still gets
      // a status, now showing SIGKILL.
      ADD_FAILURE() << "the crashing process did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

TEST(NativeSentry, AnUncaughtExceptionIsReportedAndListedAsReported) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const std::int64_t begin = NowSeconds();
    // Forked before this process starts any thread; it learns the ingest's address by the pipe.
    const pid_t crasher = ::fork();
    ASSERT_GE(crasher, 0);
    if (crasher == 0) {
      ::close(pipe_fds[1]);
      char dsn[256] = {};
      // Blocks until the parent has written the DSN. The child closed its own write end first, so
      // if the parent goes away the read returns 0 instead of hanging. The spare byte keeps the
      // text terminated.
      const ssize_t n = ::read(pipe_fds[0], dsn, sizeof dsn - 1);
      // The exit codes tell the failures apart in the parent's message: 7 for no DSN, 5 for
      // reporting not enabled, 6 for an exception that did not end the process.
      if (n <= 0) std::_Exit(7);
      lib.lm_setting_set_string("Sentry_Dsn", dsn);
      lib.lm_setting_set_bool("Privacy_ErrorReporting", 1);
      lib.lm_sentry_init("");
      if (lib.lm_sentry_is_enabled() != 1) std::_Exit(5);
      // An exception leaving a thread's function calls std::terminate, hence SIGABRT. Thrown on
      // the test's own stack it could be caught by GoogleTest. The join keeps the child from
      // reaching _Exit(6) first.
      std::thread([] { throw std::runtime_error("nobody caught this"); }).join();
      std::_Exit(6);
    }
    ::close(pipe_fds[0]);
    FakeSentryIngest ingest("127.0.0.66");
    const std::string dsn = ingest.Dsn();
    ASSERT_EQ(::write(pipe_fds[1], dsn.data(), dsn.size()), static_cast<ssize_t>(dsn.size()));
    ::close(pipe_fds[1]);
    const int status = WaitFor(crasher, std::chrono::seconds(30));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const std::int64_t end = NowSeconds();

    std::ifstream in(c.folder / "sentry-reported-crashes.txt");
    std::int32_t pid = 0;
    std::int64_t at = 0;
    // A record starts with the process id and then the crash time in Unix seconds.
    ASSERT_TRUE(in >> pid >> at);
    EXPECT_EQ(pid, crasher);
    EXPECT_GE(at, begin);
    EXPECT_LE(at, end);

    // The next start sends what the crash left in the cache, if it did not go out then.
    lib.lm_sentry_init("");
    EXPECT_EQ(lib.lm_sentry_crash_was_reported(crasher, begin, end), 1);
    // The recorded time is at most end, so it lies at least 301 seconds before this window: the
    // right process id alone is not enough for a match.
    EXPECT_EQ(lib.lm_sentry_crash_was_reported(crasher, end + 301, end + 400), 0);
    // The reverse case: the right window with a process id that did not crash.
    EXPECT_EQ(lib.lm_sentry_crash_was_reported(::getpid(), begin, end), 0);
    // Polled, since the event may come from the dying process or from the init above, and neither
    // is waited for here.
    ASSERT_TRUE(Eventually([&] { return !ingest.Items().empty(); }));
    const boost::json::object e = ingest.Items().front();
    EXPECT_EQ(e.at("level").as_string(), "fatal");
    const auto& exception = e.at("exception").at("values").at(0);
    EXPECT_EQ(exception.at("type").as_string(), "std::runtime_error");
    EXPECT_EQ(exception.at("value").as_string(), "nobody caught this");
    EXPECT_EQ(exception.at("mechanism").at("handled").as_bool(), false);
  });
}

}  // namespace
}  // namespace lumora::testing
