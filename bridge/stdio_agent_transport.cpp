#include "bridge/stdio_agent_transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <system_error>

#include "engine/base/runtime/runtime.h"

namespace lumora::bridge {

namespace {

// Pipes and sockets can be waited on and read without waiting; files and terminals are read on
// the read thread.
bool CanReadHere(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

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
    : in_fd_(in_fd),
      out_fd_(out_fd),
      read_here_(CanReadHere(in_fd)),
      blocking_read_(ReadFromFd(in_fd)),
      reader_([this](char* buffer, std::size_t capacity) { return ReadInput(buffer, capacity); },
              max_line_bytes) {}

StdioAgentTransport::~StdioAgentTransport() {
  in_fd_.reset();
  read_thread_.join();
  write_thread_.join();
}

std::size_t StdioAgentTransport::ReadInput(char* buffer, std::size_t capacity) {
  if (!read_here_) return blocking_read_(buffer, capacity);
  for (;;) {
    iovec chunk{buffer, capacity};
    const ssize_t n = ::preadv2(in_fd_.get(), &chunk, 1, -1, RWF_NOWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return LineReader::kWouldBlock;
    if (errno == EOPNOTSUPP || errno == EINVAL) {
      read_here_ = false;  // this kernel cannot: the read thread reads from now on
      return LineReader::kWouldBlock;
    }
    throw std::system_error(errno, std::generic_category(), "read");
  }
}

bool StdioAgentTransport::WatchInput(const core::Executor& executor) {
  if (readable_) return true;
  const int copy = ::fcntl(in_fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  boost::system::error_code error;
  auto watch = std::make_unique<boost::asio::posix::stream_descriptor>(executor);
  watch->assign(copy, error);
  if (error) {
    ::close(copy);
    return false;
  }
  readable_ = std::move(watch);
  return true;
}

core::Task<std::optional<AgentLine>> StdioAgentTransport::ReadAsync(core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  if (read_here_ && !WatchInput(co_await boost::asio::this_coro::executor)) read_here_ = false;
  while (read_here_) {
    if (auto line = reader_.TryReadLine()) co_return std::move(*line);
    if (!read_here_) break;
    boost::system::error_code error;
    co_await readable_->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                   boost::asio::redirect_error(boost::asio::use_awaitable, error));
    // A descriptor that cannot be waited on is read on the read thread, which reports errors.
    if (error) read_here_ = false;
  }
  co_return co_await core::RunOn(read_thread_.get_executor(),
                                 [this] { return reader_.ReadLine(); });
}

core::Task<void> StdioAgentTransport::WriteAsync(std::string message,
                                                 core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  message.push_back('\n');
  // Unbuffered: the line is on its way to the agent when the write returns. Whatever the pipe
  // takes at once is written here, which spares the hop to the write thread; only a full pipe or
  // an error leaves the rest to it.
  const std::size_t done = WriteWithoutWaiting(message);
  if (done == message.size()) co_return;
  message.erase(0, done);
  co_await core::RunOn(write_thread_.get_executor(),
                       [this, rest = std::move(message)] { WriteAll(out_fd_, rest); });
}

std::size_t StdioAgentTransport::WriteWithoutWaiting(std::string_view data) {
  std::size_t done = 0;
  while (write_without_waiting_ && done < data.size()) {
    iovec chunk{const_cast<char*>(data.data() + done), data.size() - done};
    const ssize_t n = ::pwritev2(out_fd_, &chunk, 1, -1, RWF_NOWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Descriptors that cannot write without waiting go to the write thread from now on; a
      // full pipe and errors leave the rest to it, which waits or reports them.
      if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL)) write_without_waiting_ = false;
      break;
    }
  }
  return done;
}

core::Task<void> StdioAgentTransport::DisposeAsync() {
  in_fd_.reset();
  if (readable_) {
    boost::system::error_code ignored;
    readable_->close(ignored);
  }
  co_return;
}

}  // namespace lumora::bridge
