// An executor the test drives: handlers run only inside RunUntilIdle or AdvanceAndRun, on the
// test's own thread, in the order they were posted. With the virtual clock this makes waiters
// run in a known order and "nothing happened" exact.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>

#include "engine/base/runtime/task.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

class TestExecutor {
 public:
  TestExecutor();
  TestExecutor(const TestExecutor&) = delete;
  TestExecutor& operator=(const TestExecutor&) = delete;

  core::Executor Get() { return context_.get_executor(); }
  boost::asio::io_context& Context() { return context_; }

  // Runs every ready handler, including those they post, until none is left; answers how many
  // ran. Bounded: a handler that keeps re-posting itself stops it after `limit` handlers.
  std::size_t RunUntilIdle(std::size_t limit = 1'000'000);

  // Moves the clock forward in steps, firing each timer at its own time and running what it
  // readied before time moves on; answers how many handlers ran.
  std::size_t AdvanceAndRun(VirtualClock& clock, core::Duration d);

 private:
  boost::asio::io_context context_;
};

}  // namespace lumora::testing
