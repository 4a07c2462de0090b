// The agent transport over the process's standard input and output (or any two descriptors).
// Input that is a pipe or a socket is read on the I/O thread once it is readable, and a line goes
// out there as far as the descriptor takes it at once: a call then costs no hop between threads.
// Whatever would wait (other input, such as a file or a terminal; a full pipe) is read or written
// on a thread of its own each way, never on the I/O thread.
#pragma once

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/thread_pool.hpp>
#include <memory>

#include "bridge/agent_transport.h"
#include "engine/base/fd/unique_fd.h"

namespace lumora::bridge {

class StdioAgentTransport final : public IAgentTransport {
 public:
  // Reads from `in_fd`, which it closes when disposed; writes to `out_fd`, which stays open.
  StdioAgentTransport(int in_fd, int out_fd, std::size_t max_line_bytes);
  ~StdioAgentTransport() override;

  core::Task<std::optional<AgentLine>> ReadAsync(core::CancellationToken token) override;
  core::Task<void> WriteAsync(std::string message, core::CancellationToken token) override;
  core::Task<void> DisposeAsync() override;

 private:
  // The reader's read function: without waiting while reading on the I/O thread.
  std::size_t ReadInput(char* buffer, std::size_t capacity);
  // Watches the input for readability on the calling coroutine's executor; false when it cannot.
  bool WatchInput(const core::Executor& executor);
  // What the descriptor takes at once, without blocking this thread; the bytes written.
  std::size_t WriteWithoutWaiting(std::string_view data);

  base::UniqueFd in_fd_;
  int out_fd_;
  // Set while the input is read on the I/O thread; once cleared, the read thread has it for good.
  bool read_here_;
  bool write_without_waiting_ = true;
  LineReader::ReadFn blocking_read_;
  LineReader reader_;
  // A duplicate of the input, only for its readiness: closing the input leaves it registered.
  std::unique_ptr<boost::asio::posix::stream_descriptor> readable_;
  // One thread each way, so that a read waiting for the agent never holds up a write. Both finish
  // their jobs before the reader goes.
  boost::asio::thread_pool read_thread_{1};
  boost::asio::thread_pool write_thread_{1};
};

// Writes all of `data` to `fd`, retrying short writes and EINTR; throws std::system_error.
void WriteAll(int fd, std::string_view data);

}  // namespace lumora::bridge
