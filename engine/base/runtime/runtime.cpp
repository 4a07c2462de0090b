/*
 * Sets up an I/O pool and a blocking pool, hands out executors on them, and stops both before
 * joining either.
 */
#include "engine/base/runtime/runtime.h"

#include <algorithm>
#include <thread>

namespace lumora::core {
namespace {
std::size_t DefaultIoThreads() {
  // An unknown core count is reported as 0 and taken as 1, where 1 / 2 = 0 is raised to 2; 12
  // cores give 6 and 32 are held to 8.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(cores / 2, 2, 8);
}
}  // namespace

Runtime::Runtime(std::size_t io_threads, std::size_t blocking_threads)
    : io_(io_threads == 0 ? DefaultIoThreads() : io_threads),
      blocking_(std::max<std::size_t>(1, blocking_threads)) {}

Runtime::~Runtime() { Shutdown(); }

Executor Runtime::GetExecutor() const {
  return const_cast<boost::asio::thread_pool&>(io_).get_executor();
}

Executor Runtime::MakeStrand() const { return boost::asio::make_strand(GetExecutor()); }

Executor Runtime::BlockingExecutor() const {
  return const_cast<boost::asio::thread_pool&>(blocking_).get_executor();
}

void Runtime::Shutdown() {
  io_.stop();
  blocking_.stop();
  io_.join();
  blocking_.join();
}

}  // namespace lumora::core
