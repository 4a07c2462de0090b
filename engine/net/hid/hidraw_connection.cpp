/*
 * Moves whole HID reports through a non-blocking file descriptor. Write and Read work alike: they
 * fix one deadline, try the system call first, and only on EAGAIN or EINTR wait in WaitFor before
 * trying again. Running out of time is a HidTimeoutError for a write and an empty result for a
 * read; other failures are HidIoError. fd_ doubles as the open flag, with -1 for closed, and no
 * lock guards it, so Close must not overlap another call.
 */
#include "engine/net/hid/hidraw_connection.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/base/runtime/clock.h"
#include "engine/net/hid/hid_errors.h"

namespace lumora::hid {
namespace {

using Steady = std::chrono::steady_clock;

// poll(2) takes whole milliseconds; round up so a wait never ends before its deadline.
int RemainingMs(core::TimePoint deadline) {
  const auto left = deadline - Steady::now();
  if (left <= core::Duration::zero()) return 0;
  // 1.2 ms left gives 2. The cap keeps the count within poll's int; a longer wait simply goes
  // round again in WaitFor.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
}

std::string Errno(int error) { return fmt::format("{} (errno {})", std::strerror(error), error); }

}  // namespace

std::unique_ptr<HidrawConnection> HidrawConnection::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw HidIoError(fmt::format("cannot open {}: {}", path, Errno(errno)));
  // make_unique cannot reach the private constructor, hence the plain new.
  return std::unique_ptr<HidrawConnection>(new HidrawConnection(path, fd));
}

HidrawConnection::~HidrawConnection() { Close(); }

void HidrawConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Without the -1, the destructor after Close would close a number that may by then belong to
  // another file.
  fd_ = -1;
}

void HidrawConnection::ThrowIfClosed() const {
  if (fd_ < 0) throw HidIoError(fmt::format("{} is closed", path_));
}

bool HidrawConnection::WaitFor(short events, core::TimePoint deadline) {
  for (;;) {
    pollfd p{fd_, events, 0};
    const int n = ::poll(&p, 1, RemainingMs(deadline));
    if (n > 0) {
      // poll sets these bits unasked, and they win over readiness: a node both readable and hung
      // up throws.
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        throw HidIoError(fmt::format("{} hung up (poll events 0x{:X})", path_,
                                     static_cast<unsigned>(p.revents)));
      }
      return true;
    }
    if (n == 0) {
      if (Steady::now() >= deadline) return false;
      continue;  // woke a little early
    }
    if (errno != EINTR) throw HidIoError(fmt::format("poll on {} failed: {}", path_, Errno(errno)));
  }
}

void HidrawConnection::Write(std::span<const std::uint8_t> report, core::Duration timeout) {
  ThrowIfClosed();
  const core::TimePoint deadline = core::SaturatingAdd(Steady::now(), timeout);
  for (;;) {
    const ssize_t n = ::write(fd_, report.data(), report.size());
    if (n == static_cast<ssize_t>(report.size())) return;
    if (n >= 0) {
      throw HidIoError(fmt::format("short write to {}: {} of {} bytes", path_, n, report.size()));
    }
    const int error = errno;
    if (error != EAGAIN && error != EINTR) {
      throw HidIoError(fmt::format("write to {} failed: {}", path_, Errno(error)));
    }
    // Even with a zero time-out the report gets one write and one look from poll before this
    // throws.
    if (!WaitFor(POLLOUT, deadline)) {
      throw HidTimeoutError(
          fmt::format("{} took no report within {} ms", path_,
                      std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()));
    }
  }
}

std::optional<std::size_t> HidrawConnection::Read(std::span<std::uint8_t> buffer,
                                                  core::Duration timeout) {
  ThrowIfClosed();
  const core::TimePoint deadline = core::SaturatingAdd(Steady::now(), timeout);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    // A read of 0 bytes is passed on as length 0, distinct from the time-out's nullopt.
    if (n >= 0) return static_cast<std::size_t>(n);
    const int error = errno;
    if (error != EAGAIN && error != EINTR) {
      throw HidIoError(fmt::format("read from {} failed: {}", path_, Errno(error)));
    }
    if (!WaitFor(POLLIN, deadline)) return std::nullopt;
  }
}

}  // namespace lumora::hid
