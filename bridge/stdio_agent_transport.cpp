#include "bridge/stdio_agent_transport.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/base/runtime/runtime.h"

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
  in_fd_.reset();
  read_thread_.join();
  write_thread_.join();
}

core::Task<std::optional<AgentLine>> StdioAgentTransport::ReadAsync(core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  co_return co_await core::RunOn(read_thread_.get_executor(),
                                 [this] { return reader_.ReadLine(); });
}

core::Task<void> StdioAgentTransport::WriteAsync(std::string message,
                                                 core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  message.push_back('\n');
  // Unbuffered: the line is on its way to the agent when the write returns.
  co_await core::RunOn(write_thread_.get_executor(),
                       [this, line = std::move(message)] { WriteAll(out_fd_, line); });
}

core::Task<void> StdioAgentTransport::DisposeAsync() {
  in_fd_.reset();
  co_return;
}

}  // namespace lumora::bridge
