#include "engine/lights/tuya/tuya_cloud_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/base/runtime/delay.h"
#include "testing/trace_recorder.h"
#include "testing/tuya/tuya_test_loop.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;

class TuyaCloudImportTest : public ::testing::Test {
 protected:
  ~TuyaCloudImportTest() override {
    core::Spawn(loop_.Executor(), scope_.DisposeAsync(), [](std::exception_ptr) {});
    loop_.Advance(10s);
  }

  // Answers after `after` with one light named by the id; deaf to cancellation unless told, so
  // only the import's own bookkeeping keeps a superseded answer out.
  TuyaCloudImport::Fetch After(core::Duration after, bool throws = false) {
    return [this, after, throws](std::string id, std::string,
                                 core::CancellationToken) -> core::Task<TuyaCloudResult> {
      co_await core::Delay(loop_.Clock(), after);
      if (throws) throw std::runtime_error("boom");
      co_return TuyaCloudResult{.Lights = {{.Name = id, .DevId = id, .LocalKey = "k"}}};
    };
  }

  testing::TuyaTestLoop loop_;
  core::TaskScope scope_{loop_.Executor()};
  int changes_ = 0;
  std::shared_ptr<TuyaCloudImport> import_ =
      std::make_shared<TuyaCloudImport>(scope_, [this] { ++changes_; });
};

TEST_F(TuyaCloudImportTest, AFindRunsThenPublishesItsOutcome) {
  EXPECT_EQ(import_->Read().State, 0);
  import_->Find("one", "s", false, After(100ms));
  loop_.Run();
  EXPECT_EQ(import_->Read().State, 1);
  EXPECT_EQ(changes_, 1);
  loop_.Advance(100ms);
  const auto read = import_->Read();
  EXPECT_EQ(read.State, 2);
  ASSERT_TRUE(read.Outcome);
  EXPECT_EQ(read.Outcome->Lights.at(0).Name, "one");
  EXPECT_EQ(read.Message(), "Found 1 light.");
  EXPECT_EQ(changes_, 2);
}

TEST_F(TuyaCloudImportTest, ASecondFindLeavesOnlyItsOwnOutcome) {
  import_->Find("first", "s", false, After(100ms));
  import_->Find("second", "s", false, After(300ms));
  loop_.Advance(100ms);
  EXPECT_EQ(import_->Read().State, 1) << "the first fetch's end changes nothing";
  EXPECT_EQ(changes_, 2);
  loop_.Advance(200ms);
  const auto read = import_->Read();
  EXPECT_EQ(read.State, 2);
  EXPECT_EQ(read.Outcome->Lights.at(0).Name, "second");
  EXPECT_EQ(changes_, 3);
}

TEST_F(TuyaCloudImportTest, CancelDropsTheRunningFetchAndIsQuietWhenIdle) {
  import_->Cancel();
  EXPECT_EQ(changes_, 0);
  import_->Find("one", "s", false, After(100ms));
  import_->Cancel();
  EXPECT_EQ(changes_, 2);
  loop_.Advance(100ms);
  const auto read = import_->Read();
  EXPECT_EQ(read.State, 0);
  EXPECT_EQ(read.Message(), "");
  EXPECT_EQ(changes_, 2);
}

TEST_F(TuyaCloudImportTest, AFailedFetchBecomesAnOtherOutcomeNamingTheType) {
  testing::TraceRecorder trace;
  import_->Find("one", "s", true, After(10ms, true));
  loop_.Advance(10ms);
  const auto read = import_->Read();
  ASSERT_TRUE(read.Outcome);
  EXPECT_EQ(read.Outcome->Problem, TuyaCloudProblem::Other);
  EXPECT_EQ(read.Outcome->Detail, "std::runtime_error");
  EXPECT_EQ(read.Message(),
            "Tuya refused the request (std::runtime_error). Mock pairing is on. No light was "
            "contacted.");
  EXPECT_THAT(trace.Matching("[Tuya] cloud find faulted: std::runtime_error: boom"),
              ::testing::SizeIs(1));
}

}  // namespace
}  // namespace lumora::tuya
