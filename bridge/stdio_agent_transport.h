// The agent transport over the process's standard input and output (or any two descriptors):
// lines are read and written on threads of their own, never on the I/O thread.
#pragma once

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
  base::UniqueFd in_fd_;
  int out_fd_;
  LineReader reader_;
  // One thread each way, so that a read waiting for the agent never holds up a write. Both finish
  // their jobs before the reader goes.
  boost::asio::thread_pool read_thread_{1};
  boost::asio::thread_pool write_thread_{1};
};

// Writes all of `data` to `fd`, retrying short writes and EINTR; throws std::system_error.
void WriteAll(int fd, std::string_view data);

}  // namespace lumora::bridge
