/*
 * Polls and reads a descriptor in chunks into a buffer that outlives each call, so bytes after one
 * LF wait for the next ReadLine. Both readers turn their limit into a single deadline, however
 * many fills it takes.
 */
#include "testing/mcp/fd_line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lumora::testing {

bool FdLineReader::Fill(std::chrono::steady_clock::time_point deadline) {
  if (at_end_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd entry{fd_, POLLIN, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
  // A signal during poll counts as progress, so the caller tries again; a timeout gives false.
  if (ready <= 0) return ready < 0 && errno == EINTR;
  char chunk[65536];
  const ssize_t n = ::read(fd_, chunk, sizeof chunk);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    // A read error other than EINTR ends the stream just as end of file does.
    at_end_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> FdLineReader::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    // Fill cuts the time left to whole milliseconds and may give up early, so the clock decides
    // here. An unfinished line stays buffered.
    if (!Fill(deadline) && (at_end_ || std::chrono::steady_clock::now() >= deadline)) {
      return std::nullopt;
    }
  }
}

std::string FdLineReader::ReadToEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!at_end_ && std::chrono::steady_clock::now() < deadline) Fill(deadline);
  return std::exchange(buffer_, {});
}

}  // namespace lumora::testing
