#include "bridge/stdio_agent_transport.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lumora::bridge {

void WriteAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "write");
    }
    done += static_cast<std::size_t>(n);
  }
}

StdioAgentTransport::StdioAgentTransport(int in_fd, int out_fd, std::size_t max_line_bytes)
    : in_fd_(in_fd), out_fd_(out_fd), reader_(ReadFromFd(in_fd), max_line_bytes) {}

StdioAgentTransport::~StdioAgentTransport() {
  if (in_fd_ >= 0) ::close(in_fd_);
}

boost::asio::awaitable<std::optional<AgentLine>> StdioAgentTransport::ReadAsync(CancelToken token) {
  token.ThrowIfCancelled();
  co_return co_await read_worker_.Run<std::optional<AgentLine>>(
      [this] { return reader_.ReadLine(); });
}

boost::asio::awaitable<void> StdioAgentTransport::WriteAsync(std::string message,
                                                             CancelToken token) {
  token.ThrowIfCancelled();
  message.push_back('\n');
  // Unbuffered: the line is on its way to the agent when the write returns.
  co_await write_worker_.Run<bool>([this, line = std::move(message)] {
    WriteAll(out_fd_, line);
    return true;
  });
}

boost::asio::awaitable<void> StdioAgentTransport::DisposeAsync() {
  if (in_fd_ >= 0) {
    ::close(in_fd_);
    in_fd_ = -1;
  }
  co_return;
}

}  // namespace lumora::bridge
