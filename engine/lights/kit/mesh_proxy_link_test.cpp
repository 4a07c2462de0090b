/*
 * Checks the link cycle and the scan window against fakes for the link, the scanner and the
 * transport. The fakes and the recorded steps write to one shared log, so a test can compare the
 * order of steps and of the link's disposal as a single list. Time comes from a virtual clock and
 * coroutines advance when the test executor is run, which lets a test place a drop, a stop or a
 * late advert at an exact point between two runs.
 */
#include "engine/lights/kit/mesh_proxy_link.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;
using Steps = std::vector<std::string>;

class Link final : public net::IGattProxyLink {
 public:
  explicit Link(Steps& log) : log_(log) {}
  const std::string& DeviceId() const override { return id_; }
  core::Task<void> WriteAsync(std::vector<std::uint8_t>, core::CancellationToken) override {
    co_return;
  }
  core::Event<std::vector<std::uint8_t>>& Notified() override { return notified_; }
  core::Event<>& Disconnected() override { return disconnected_; }
  // Logged by the call and not by the destructor, so the log shows when the cycle itself let the
  // link go, even though the test still holds a reference.
  void Dispose() override { log_.push_back("link disposed"); }
  std::int32_t Mtu() const override { return 20; }
  // Raises the event the cycle subscribes to, which fires the dropped token of its MeshLinkUp.
  void Drop() { disconnected_.Raise(); }

 private:
  Steps& log_;
  std::string id_ = "node";
  core::Event<std::vector<std::uint8_t>> notified_;
  core::Event<> disconnected_;
};

class Scanner final : public net::IMeshScanner {
 public:
  core::Event<net::MeshAdvertisement>& Found() override { return found_; }
  void Start() override {
    // Throws before started is set, as a scanner that never got going; Dispose is still expected
    // afterwards.
    if (fails) throw std::runtime_error("no radio");
    started = true;
  }
  void Dispose() override { disposed = true; }
  // Runs the subscribed handlers within the call, so an advert has reached the window before the
  // test goes on.
  void See(const std::string& device) { found_.Raise(net::MeshAdvertisement{.device_id = device}); }

  bool fails = false;
  bool started = false;
  bool disposed = false;

 private:
  core::Event<net::MeshAdvertisement> found_;
};

class Transport final : public net::IMeshTransport {
 public:
  std::shared_ptr<net::IMeshScanner> CreateScanner() override {
    scanner = std::make_shared<Scanner>();
    // Copied when the scanner is created, so a test sets scanner_fails before it starts the
    // window.
    scanner->fails = scanner_fails;
    return scanner;
  }
  core::Task<std::shared_ptr<net::IGattProxyLink>> ConnectForProvisioningAsync(
      std::string) override {
    co_return nullptr;
  }
  core::Task<std::shared_ptr<net::IGattProxyLink>> ConnectProxyAsync(std::string device) override {
    connects.push_back(device);
    // A null link is how this transport says the connect failed; the cycle then takes the
    // connect_failed step.
    co_return link;
  }
  std::shared_ptr<Scanner> scanner;
  bool scanner_fails = false;
  std::shared_ptr<Link> link;  // none: the connect fails
  Steps connects;
};

// Records each step; the scan answers `found`, the keys fail on `keys_fail`, and the hold waits
// for the drop or the stop.
class RecordingSteps {
 public:
  // Keeps a reference to the log, so the log must outlive this object.
  explicit RecordingSteps(Steps& log) : log_(log) {}
  core::Task<std::optional<std::string>> ScanAsync(core::CancellationToken) {
    log_.push_back("scan");
    co_return found;
  }
  core::Task<void> NothingFoundAsync(core::CancellationToken) {
    log_.push_back("nothing found");
    co_return;
  }
  core::Task<void> ConnectFailedAsync(const std::string& device, core::CancellationToken) {
    log_.push_back("connect failed " + device);
    co_return;
  }
  core::Task<bool> KeysAsync(const MeshLinkUp& up, core::CancellationToken) {
    log_.push_back("keys " + up.device_id);
    // Raised before the step answers, which puts the drop between the subscription and the hold.
    if (drop_during_keys) drop_during_keys();
    if (keys_fail) throw std::runtime_error("rejected");
    // The member, not the step: false tells the cycle there is nothing to hold.
    co_return hold;
  }
  core::Task<void> HoldAsync(const MeshLinkUp& up, core::CancellationToken) {
    log_.push_back("hold");
    // An infinite delay ends only when dropped fires, on a drop or on a stop. If it fired during
    // the keys, the delay ends at once.
    co_await core::TryDelay(*clock, core::kInfinite, up.dropped);
    log_.push_back("held");
  }
  core::Task<void> ReleaseAsync() {
    log_.push_back("release");
    co_return;
  }
  core::Task<void> FailedAsync(std::exception_ptr failure, bool stopped, core::CancellationToken) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      log_.push_back(std::string("failed: ") + e.what() + (stopped ? " (stopped)" : ""));
    }
    co_return;
  }

  // The lambdas capture this and the steps they return run on the same object, so it must stay
  // alive until the cycle is done.
  MeshLinkSteps AsSteps() {
    return {
        .scan = [this](core::CancellationToken stop) { return ScanAsync(stop); },
        .nothing_found = [this](core::CancellationToken stop) { return NothingFoundAsync(stop); },
        .connect_failed =
            [this](const std::string& device, core::CancellationToken stop) {
              return ConnectFailedAsync(device, stop);
            },
        .keys = [this](const MeshLinkUp& up,
                       core::CancellationToken stop) { return KeysAsync(up, stop); },
        .hold = [this](const MeshLinkUp& up,
                       core::CancellationToken stop) { return HoldAsync(up, stop); },
        .release = [this] { return ReleaseAsync(); },
        .failed =
            [this](std::exception_ptr failure, bool stopped, core::CancellationToken stop) {
              return FailedAsync(std::move(failure), stopped, stop);
            }};
  }

  std::optional<std::string> found;
  bool keys_fail = false;
  bool hold = true;
  std::function<void()> drop_during_keys;
  // Used by the hold alone; a test that reaches the hold has to set it first.
  core::IClock* clock = nullptr;

 private:
  Steps& log_;
};

class MeshProxyLinkTest : public ::testing::Test {
 protected:
  testing::Outcome<void> Cycle(core::CancellationToken stop = {}) {
    return executor_.Start(RunMeshLinkCycleAsync(
        steps_.AsSteps(), {.transport = transport_, .clock = &clock_, .executor = executor_.Get()},
        stop));
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  // Declared before steps_, which is constructed with a reference to it.
  Steps log_;
  std::shared_ptr<Transport> transport_ = std::make_shared<Transport>();
  RecordingSteps steps_{log_};
};

TEST_F(MeshProxyLinkTest, ACycleRunsItsStepsInOrderAndLetsTheLinkGoBeforeItsFailure) {
  struct Case {
    const char* name;
    std::optional<std::string> found;
    bool connects;
    bool keys_fail;
    bool hold;
    Steps steps;
  };
  // The log expected for each way a cycle can end before the hold. Release appears in all of them,
  // the link's disposal only where a link came up, and the failure comes last, after the link is
  // gone. No case reaches the hold, so the steps need no clock.
  const std::vector<Case> cases = {
      {"nothing advertised", std::nullopt, true, false, true, {"scan", "nothing found", "release"}},
      {"no link", "n1", false, false, true, {"scan", "connect failed n1", "release"}},
      {"keys refused",
       "n1",
       true,
       true,
       true,
       {"scan", "keys n1", "release", "link disposed", "failed: rejected"}},
      {"nothing to hold",
       "n1",
       true,
       false,
       false,
       {"scan", "keys n1", "release", "link disposed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // A fresh link for each case; null makes the connect fail, as in the second case, whose log
    // therefore has no disposal.
    transport_->link = c.connects ? std::make_shared<Link>(log_) : nullptr;
    steps_.found = c.found;
    steps_.keys_fail = c.keys_fail;
    steps_.hold = c.hold;
    auto cycle = Cycle();
    executor_.RunUntilIdle();
    EXPECT_TRUE(cycle.Done());
    EXPECT_FALSE(cycle.Failed()) << "a failure goes to its step, not out of the cycle";
    EXPECT_EQ(log_, c.steps);
  }
}

TEST_F(MeshProxyLinkTest, TheHoldEndsWhenTheLinkDropsEvenWhileTheKeysWereGoingOut) {
  steps_.clock = &clock_;
  steps_.found = "n1";
  // Both rounds expect the same log. A drop during the keys does not cut that step short; it only
  // makes the hold that follows end at once.
  for (const bool during_keys : {false, true}) {
    SCOPED_TRACE(during_keys ? "dropped during the keys" : "dropped while held");
    log_.clear();
    const auto link = std::make_shared<Link>(log_);
    transport_->link = link;
    // Set in both rounds, so the action of one never carries over into the other.
    steps_.drop_during_keys =
        during_keys ? std::function<void()>([link] { link->Drop(); }) : std::function<void()>();
    auto cycle = Cycle();
    executor_.RunUntilIdle();
    // Without an earlier drop nothing ends the hold, so the cycle must still be pending until the
    // test drops the link.
    if (!during_keys) {
      EXPECT_FALSE(cycle.Done()) << "held until the link drops";
      link->Drop();
      executor_.RunUntilIdle();
    }
    EXPECT_TRUE(cycle.Done());
    EXPECT_EQ(log_, (Steps{"scan", "keys n1", "hold", "held", "release", "link disposed"}));
  }
}

TEST_F(MeshProxyLinkTest, AStopEndsTheHoldWithoutAFailure) {
  steps_.clock = &clock_;
  steps_.found = "n1";
  transport_->link = std::make_shared<Link>(log_);
  core::CancellationSource stop;
  auto cycle = Cycle(stop.Token());
  executor_.RunUntilIdle();
  // The dropped token is linked to the stop, so the hold ends just as it does on a drop, and the
  // log must have no failed entry.
  stop.Cancel();
  executor_.RunUntilIdle();
  EXPECT_TRUE(cycle.Done());
  EXPECT_EQ(log_, (Steps{"scan", "keys n1", "hold", "held", "release", "link disposed"}));
}

TEST_F(MeshProxyLinkTest, AScanWindowEndsOnItsAnswerItsTimeOrItsEndsAndThenHearsNoMore) {
  enum class End { kAnswer, kWindow, kEnd };
  for (const End end : {End::kAnswer, End::kWindow, End::kEnd}) {
    SCOPED_TRACE(static_cast<int>(end));
    Steps seen;
    core::CancellationSource other;
    // The first token can never fire and the second is fired in the kEnd round, so one of several
    // ends is enough to close the window.
    auto window = executor_.Start(ScanMeshWindowAsync(*transport_, clock_, 20s,
                                                      {core::CancellationToken(), other.Token()},
                                                      [&](const net::MeshAdvertisement& ad) {
                                                        seen.push_back(ad.device_id);
                                                        return ad.device_id == "ours";
                                                      }));
    executor_.RunUntilIdle();
    // Keeps the scanner alive past the window, so the test can still raise an advert on it at the
    // end. Each round has its own, as the transport makes a new one per window.
    const auto scanner = transport_->scanner;
    ASSERT_TRUE(scanner->started);
    scanner->See("stranger");
    executor_.RunUntilIdle();
    // The callback answered false for the stranger, so the advert was heard but the window goes
    // on.
    EXPECT_FALSE(window.Done());
    switch (end) {
      case End::kAnswer:
        // Answers true and completes the window, but the coroutine resumes only at the next run;
        // the callback is still in place when the late advert follows.
        scanner->See("ours");
        scanner->See("late");  // before the window's end is taken: still heard
        break;
      case End::kWindow:
        executor_.AdvanceAndRun(clock_, 20s);
        break;
      case End::kEnd:
        other.Cancel();
        break;
    }
    executor_.RunUntilIdle();
    EXPECT_TRUE(window.Done());
    EXPECT_TRUE(scanner->disposed);
    scanner->See("after");
    // The stranger was recorded in every round, so seen is not empty and back() is valid.
    EXPECT_NE(seen.back(), "after") << "nothing is heard once the window returned";
  }
}

TEST_F(MeshProxyLinkTest, AScannerThatFailsToStartFailsTheWindow) {
  transport_->scanner_fails = true;
  auto window = executor_.Start(ScanMeshWindowAsync(
      *transport_, clock_, 20s, {}, [](const net::MeshAdvertisement&) { return true; }));
  executor_.RunUntilIdle();
  ASSERT_TRUE(window.Done());
  // A failed outcome counts as done as well, and reading its value rethrows what the window threw.
  EXPECT_THROW(window.Value(), std::runtime_error);
  // The failure is rethrown only after the cleanup, so the scanner is disposed even though it
  // never started.
  EXPECT_TRUE(transport_->scanner->disposed);
}

}  // namespace
}  // namespace lumora::lights::kit
