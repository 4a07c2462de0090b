// The agent transport over the process's standard input and output (or any two descriptors):
// lines are read and written on worker threads of their own, never on the I/O thread.
#pragma once

#include <memory>

#include "bridge/agent_transport.h"
#include "bridge/blocking_worker.h"

namespace lumora::bridge {

class StdioAgentTransport final : public IAgentTransport {
 public:
  // Reads from `in_fd`, which it closes when disposed; writes to `out_fd`, which stays open.
  StdioAgentTransport(int in_fd, int out_fd, std::size_t max_line_bytes);
  ~StdioAgentTransport() override;

  boost::asio::awaitable<std::optional<AgentLine>> ReadAsync(CancelToken token) override;
  boost::asio::awaitable<void> WriteAsync(std::string message, CancelToken token) override;
  boost::asio::awaitable<void> DisposeAsync() override;

 private:
  int in_fd_;
  int out_fd_;
  LineReader reader_;
  // Destroyed first, so that no job outlives the reader it uses.
  BlockingWorker read_worker_;
  BlockingWorker write_worker_;
};

// Writes all of `data` to `fd`, retrying short writes and EINTR; throws std::system_error.
void WriteAll(int fd, std::string_view data);

}  // namespace lumora::bridge
