// The hidraw link's POSIX I/O against a FUSE file that behaves as a hidraw node.
#include "engine/lights/litra/hidraw_litra_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "engine/lights/litra/fake_litra_device.h"
#include "engine/lights/litra/i_litra_link.h"
#include "engine/net/hid/hid_errors.h"
#include "testing/eventually.h"
#include "testing/hid/fuse_hidraw_node.h"
#include "testing/hid/litra_test_bed.h"

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using ::testing::MatchesRegex;

// Function 3 with software id 0x0C at feature index 6; the 16 parameter bytes are zero.
const Report kReadBrightness = HidppReport::Build(0x06, 0x3C);

// Runs a link against a FUSE node answered by a fake device at 215 lumens. device_ is declared
// before node_ because node_ is built from its responder, and it therefore also outlives node_.
class HidrawLitraLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves link_ null, which is why TearDown tests it.
    if (!node_.Available()) GTEST_SKIP() << "no FUSE hidraw node: " << node_.Reason();
    link_ = HidrawLitraLink::Create(node_.Path(), bed_.Executor());
  }
  void TearDown() override {
    if (link_) bed_.Run(link_->DisposeAsync());
  }
  // Gives the failure's text; a task that succeeds gives "no failure", so a comparison with an
  // expected message then fails visibly.
  std::string Failure(core::Task<LitraAck> task) {
    try {
      bed_.Run(std::move(task));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }

  testing::LitraTestBed bed_;
  FakeLitraDevice device_{FakeLitraDevice::Layout{}, FakeLitraDevice::State{.Lumens = 215}};
  testing::FuseHidrawNode node_{device_.Responder()};
  std::shared_ptr<HidrawLitraLink> link_;
};

TEST_F(HidrawLitraLinkTest, AnExchangeWritesTwentyBytesAndReadsTheReply) {
  // Its feature index is 0x07, not 0x06, so it matches nothing and the link has to read on for the
  // real reply.
  node_.Queue({0x11, 0xFF, 0x07, 0x00, 0x01});  // a notification first
  const std::optional<Report> reply = bed_.Run(link_->QueryReportAsync(kReadBrightness, {}));
  ASSERT_TRUE(reply.has_value());
  // The reply is the whole read buffer, not just the bytes received.
  EXPECT_EQ(reply->size(), HidrawLitraLink::kReadBuffer);
  // The low byte of the big-endian word in bytes 4 and 5: 215 is 00 D7.
  EXPECT_EQ((*reply)[5], 215);
  ASSERT_EQ(node_.Written().size(), 1u);
  EXPECT_EQ(node_.Written()[0], kReadBrightness);
}

TEST_F(HidrawLitraLinkTest, AnAnswerThatTakesAWhileIsWaitedForInPoll) {
  // Well inside the 500 ms read limit, yet long enough for the first read to find nothing.
  node_.SetAnswerDelay(80ms);
  EXPECT_EQ(bed_.Run(link_->SendReportAsync(HidppReport::Build(0x06, 0x1C, {1}), {})),
            LitraAck::Acknowledged);
  EXPECT_TRUE(device_.Current().On);
  EXPECT_GE(node_.WouldBlockReads(), 1);
}

TEST_F(HidrawLitraLinkTest, WritesRefusedWithEagainAreRetried) {
  node_.RefuseWrites(2);
  EXPECT_EQ(bed_.Run(link_->SendReportAsync(HidppReport::Build(0x06, 0x1C, {1}), {})),
            LitraAck::Acknowledged);
  // The retries deliver the report once, not three times.
  EXPECT_EQ(node_.Written().size(), 1u);
}

TEST_F(HidrawLitraLinkTest, ASilentDeviceGivesNoReplyAfterHalfASecond) {
  testing::FuseHidrawNode silent;
  ASSERT_TRUE(silent.Available());
  auto link = HidrawLitraLink::Create(silent.Path(), bed_.Executor());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(bed_.Run(link->SendReportAsync(kReadBrightness, {})), LitraAck::NoReply);
  // Only a lower bound, since a loaded machine can stretch the wait.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  // TearDown disposes link_ alone, so this link is disposed here.
  bed_.Run(link->DisposeAsync());
}

TEST_F(HidrawLitraLinkTest, AHangUpWhileWaitingNamesTheDescriptorAndItsEvents) {
  // Longer than the read limit, so no answer can end the wait before the hang-up does.
  node_.SetAnswerDelay(5s);
  std::thread unplug([&] {
    // Hanging up only after a poll was seen makes the failure come from the wait and not from the
    // write.
    testing::Eventually([&] { return node_.Polls() >= 1; }, 2s);
    node_.HangUp();
  });
  const std::string failure = Failure(link_->SendReportAsync(kReadBrightness, {}));
  unplug.join();
  // On Linux 0x18 is POLLERR (0x08) plus POLLHUP (0x10).
  EXPECT_THAT(failure, MatchesRegex("Litra device at fd [0-9]+ reported poll events 0x18\\."));
  // The failure closed the device; the next operation opens it again and meets the hang-up.
  EXPECT_EQ(Failure(link_->SendReportAsync(kReadBrightness, {})),
            "Litra write failed (wrote -1 of 20, errno 19).");
  // Errno 19 is ENODEV. Writing to a descriptor left at -1 would give EBADF (9), so the node was
  // opened again each time.
  EXPECT_EQ(Failure(link_->SendReportAsync(kReadBrightness, {})),
            "Litra write failed (wrote -1 of 20, errno 19).");
}

TEST_F(HidrawLitraLinkTest, AFailedReadNamesItsErrnoAndTheNextOperationStartsAfresh) {
  node_.FailReadsWith(EIO);
  EXPECT_EQ(Failure(link_->SendReportAsync(kReadBrightness, {})), "Litra read failed (errno 5).");
  // Ends the injected failure, so the next exchange can succeed on a newly opened descriptor.
  node_.FailReadsWith(0);
  EXPECT_EQ(bed_.Run(link_->SendReportAsync(kReadBrightness, {})), LitraAck::Acknowledged);
}

TEST_F(HidrawLitraLinkTest, AMissingNodeFailsToOpenWithItsErrno) {
  auto missing = HidrawLitraLink::Create(node_.Path() + "-gone", bed_.Executor());
  // The open itself fails here: errno 2 is ENOENT.
  EXPECT_EQ(Failure(missing->SendReportAsync(kReadBrightness, {})),
            "Failed to open Litra device at '" + node_.Path() + "-gone' (errno 2).");
  bed_.Run(missing->DisposeAsync());
}

TEST_F(HidrawLitraLinkTest, AWriteNeverTakenTimesOutAfterTwoSeconds) {
  // With -1 the refusals do not run out, so the write limit has to end the operation.
  node_.RefuseWrites(-1);
  try {
    bed_.Run(link_->SendReportAsync(kReadBrightness, {}));
    FAIL() << "the write went through";
  } catch (const hid::HidTimeoutError& e) {
    EXPECT_STREQ(e.what(), "Litra write did not complete within 2000 ms.");
  }
}

TEST_F(HidrawLitraLinkTest, ADisposedLinkFailsWithoutOpeningTheDevice) {
  bed_.Run(link_->DisposeAsync());
  EXPECT_THROW(bed_.Run(link_->SendReportAsync(kReadBrightness, {})), LitraLinkDisposedError);
  EXPECT_TRUE(node_.Written().empty());
  // Keeps TearDown from disposing the link a second time.
  link_.reset();
}

// Atomic because the handler may interrupt its thread at any point.
std::atomic<int> signals_seen{0};
void CountSignal(int) { ++signals_seen; }

TEST_F(HidrawLitraLinkTest, ASignalDuringTheWaitIsNoFailure) {
  struct sigaction action {};
  action.sa_handler = CountSignal;  // no SA_RESTART: poll returns EINTR
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  signals_seen = 0;
  // Leaves time for the signal to land during the wait and still answers before the 500 ms limit.
  node_.SetAnswerDelay(300ms);
  const pthread_t io_thread = pthread_self();  // the test executor runs the exchange here
  std::thread interrupter([&] {
    testing::Eventually([&] { return node_.Polls() >= 1; }, 2s);
    // The node can see the poll slightly before the thread sleeps in it.
    std::this_thread::sleep_for(20ms);
    // Aimed at the thread that polls; a signal to the whole process could be handled by another
    // one.
    pthread_kill(io_thread, SIGUSR1);
  });
  const std::optional<Report> reply = bed_.Run(link_->QueryReportAsync(kReadBrightness, {}));
  // Joined before the old action returns, because a late SIGUSR1 under the default action would
  // end the process.
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(signals_seen.load(), 1);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)[5], 215);
}

}  // namespace
}  // namespace lumora::litra
