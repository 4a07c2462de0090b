// A connect run apart: its link or its failure reaches the waiter, and a waiter that gave up
// leaves the late link to be let go on arrival.
#include "engine/net/ble/mesh_link_connect.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "testing/test_executor.h"

namespace lumora::net {
namespace {

struct Link {
  void Dispose() { disposed = true; }
  bool disposed = false;
};

class ConnectApartTest : public ::testing::Test {
 protected:
  // A connect that ends with what the test sets on `answer_`.
  testing::Outcome<std::shared_ptr<Link>> Start(core::CancellationToken token = {}) {
    auto connect = [answer = answer_] { return Await(answer); };
    return exec_.Start(ConnectApartAsync<Link>(connect, exec_.Get(), token, "test connect"));
  }
  static core::Task<std::shared_ptr<Link>> Await(core::Completion<std::shared_ptr<Link>> answer) {
    co_return co_await answer.Wait();
  }

  testing::TestExecutor exec_;
  core::Completion<std::shared_ptr<Link>> answer_;
  const std::shared_ptr<Link> link_ = std::make_shared<Link>();
};

TEST_F(ConnectApartTest, TheWaiterGetsTheLinkOnceItArrives) {
  const auto got = Start();
  exec_.RunUntilIdle();
  EXPECT_FALSE(got.Done());
  answer_.TrySetResult(link_);
  exec_.RunUntilIdle();
  EXPECT_EQ(got.Value(), link_);
  EXPECT_FALSE(link_->disposed);
}

TEST_F(ConnectApartTest, AFailedConnectReachesTheWaiter) {
  answer_.TrySetException(std::make_exception_ptr(std::runtime_error("no link")));
  const auto got = Start();
  exec_.RunUntilIdle();
  ASSERT_TRUE(got.Failed());
  EXPECT_THROW(std::rethrow_exception(got.Error()), std::runtime_error);
}

TEST_F(ConnectApartTest, AWaiterThatGaveUpLetsTheLateLinkGo) {
  const core::CancellationSource stop;
  const auto got = Start(stop.Token());
  exec_.RunUntilIdle();
  stop.Cancel();
  exec_.RunUntilIdle();
  ASSERT_TRUE(got.Failed());
  EXPECT_THROW(std::rethrow_exception(got.Error()), core::OperationCanceled);
  answer_.TrySetResult(link_);
  exec_.RunUntilIdle();
  EXPECT_TRUE(link_->disposed);
}

}  // namespace
}  // namespace lumora::net
