/*
 * Runs HidrawConnection against a FUSE-backed node, so its system calls are exercised rather than
 * mocked. The fixture's node answers written reports through Echo, and the tests delay answers,
 * refuse writes or hang the node up to reach each wait and failure path. Where the node is not
 * available, the tests skip.
 */
#include "engine/net/hid/hidraw_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "engine/net/hid/hid_errors.h"
#include "testing/eventually.h"
#include "testing/hid/fuse_hidraw_node.h"

namespace lumora::hid {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Echoes every report with its first byte turned into 0x22.
HidResponder Echo() {
  return [](std::span<const std::uint8_t> r) {
    // Needs a report of at least one byte, since answer[0] is overwritten. The new first byte
    // tells an echo from what was written.
    Bytes answer(r.begin(), r.end());
    answer[0] = 0x22;
    return std::vector<Bytes>{answer};
  };
}

class HidrawConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!node_.Available()) GTEST_SKIP() << "no FUSE hidraw node: " << node_.Reason();
  }
  std::unique_ptr<HidrawConnection> Open() { return HidrawConnection::Open(node_.Path()); }
  std::optional<Bytes> ReadOne(IHidConnection& c, core::Duration timeout) {
    Bytes buffer(64, 0);
    const std::optional<std::size_t> n = c.Read(buffer, timeout);
    if (!n) return std::nullopt;
    // Cut to the length read, so comparing with an expected report checks its length too.
    buffer.resize(*n);
    return buffer;
  }

  testing::FuseHidrawNode node_{Echo()};
};

TEST_F(HidrawConnectionTest, AWriteIsOneReportAndEachReadGivesOne) {
  auto c = Open();
  c->Write(Bytes{0x11, 0xFF, 0x06, 0x1C, 0x01}, 1s);
  // Queued after the write, so the echo is read first. The reads give 5 and 2 bytes although the
  // buffer holds 64: reports are not merged.
  node_.Queue({0x11, 0x01});
  EXPECT_THAT(node_.Written(), ElementsAre(Bytes{0x11, 0xFF, 0x06, 0x1C, 0x01}));
  EXPECT_EQ(ReadOne(*c, 1s), (Bytes{0x22, 0xFF, 0x06, 0x1C, 0x01}));
  EXPECT_EQ(ReadOne(*c, 1s), (Bytes{0x11, 0x01}));
}

TEST_F(HidrawConnectionTest, ANodeWithNothingToReadTimesOutWithoutFailing) {
  auto c = Open();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadOne(*c, 30ms), std::nullopt);
  // The clock starts before Read fixes its deadline, and WaitFor gives up only once that has
  // passed, so 30 ms is a firm lower bound.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  // Opened without blocking: the read saw EAGAIN and waited in poll.
  EXPECT_GE(node_.WouldBlockReads(), 1);
  EXPECT_GE(node_.Polls(), 1);
}

TEST_F(HidrawConnectionTest, AnAnswerThatComesLaterIsWaitedFor) {
  node_.SetAnswerDelay(60ms);
  auto c = Open();
  c->Write(Bytes{0x11, 0x02}, 1s);
  EXPECT_EQ(ReadOne(*c, 2s), (Bytes{0x22, 0x02}));
}

TEST_F(HidrawConnectionTest, WritesRefusedWithEagainAreRetriedUntilTaken) {
  node_.RefuseWrites(3);
  auto c = Open();
  c->Write(Bytes{0x11, 0x03}, 1s);
  // One entry shows that the retries did not deliver the report twice.
  EXPECT_THAT(node_.Written(), ElementsAre(Bytes{0x11, 0x03}));
}

TEST_F(HidrawConnectionTest, AWriteNeverTakenTimesOut) {
  node_.RefuseWrites(-1);
  auto c = Open();
  // A write that runs out of time throws, where a read would answer nullopt.
  EXPECT_THROW(c->Write(Bytes{0x11, 0x04}, 50ms), HidTimeoutError);
  EXPECT_TRUE(node_.Written().empty());
}

TEST_F(HidrawConnectionTest, AHungUpNodeFailsReadsAndWritesAsIoErrors) {
  auto c = Open();
  node_.HangUp();
  try {
    ReadOne(*c, 1s);
    FAIL() << "the read did not fail";
  } catch (const HidIoError& e) {
    EXPECT_THAT(e.what(), HasSubstr(node_.Path()));
  }
  EXPECT_THROW(c->Write(Bytes{0x11, 0x05}, 1s), HidIoError);
}

TEST_F(HidrawConnectionTest, UnpluggedWhileWaitingEndsTheWaitAsAHangUp) {
  node_.SetAnswerDelay(5s);
  auto c = Open();
  c->Write(Bytes{0x11, 0x07}, 1s);
  // The hang-up has to arrive while the reader waits, so this thread holds it back until a poll is
  // seen. The 5 s answer delay outlasts the 3 s read, so no echo can end the wait first.
  std::thread unplug([&] {
    testing::Eventually([&] { return node_.Polls() >= 1; }, 2s);
    node_.HangUp();
  });
  try {
    ReadOne(*c, 3s);
    FAIL() << "the read did not fail";
  } catch (const HidIoError& e) {
    // 0x18 is POLLERR (0x08) together with POLLHUP (0x10).
    EXPECT_THAT(e.what(), HasSubstr("hung up (poll events 0x18)"));
  }
  unplug.join();
}

TEST_F(HidrawConnectionTest, AClosedConnectionAndAMissingNodeFail) {
  auto c = Open();
  c->Close();
  c->Close();
  EXPECT_THROW(c->Write(Bytes{0x11}, 1s), HidIoError);
  EXPECT_THROW(HidrawConnection::Open(node_.Path() + "-missing"), HidIoError);
}

std::atomic<int> signals_seen{0};
void CountSignal(int) { ++signals_seen; }

TEST_F(HidrawConnectionTest, ASignalDuringTheWaitDoesNotEndIt) {
  struct sigaction action {};
  action.sa_handler = CountSignal;  // no SA_RESTART: poll returns EINTR
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  signals_seen = 0;
  node_.SetAnswerDelay(300ms);
  auto c = Open();
  c->Write(Bytes{0x11, 0x06}, 1s);
  // The signal must reach the thread that waits in poll; one sent to the whole process could land
  // on another.
  const pthread_t reader = pthread_self();
  std::thread interrupter([&] {
    // Once the reader waits in poll, interrupt it.
    testing::Eventually([&] { return node_.Polls() >= 1; }, 2s);
    std::this_thread::sleep_for(20ms);
    pthread_kill(reader, SIGUSR1);
  });
  const std::optional<Bytes> answer = ReadOne(*c, 3s);
  interrupter.join();
  // Restored only after the join: by default SIGUSR1 ends the process.
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(signals_seen.load(), 1);
  EXPECT_EQ(answer, (Bytes{0x22, 0x06}));
}

}  // namespace
}  // namespace lumora::hid
