/*
 * Talks to a hidraw node through a non-blocking descriptor: writing and reading try the call
 * first, wait in poll only when it would block or was interrupted, then try again. One deadline
 * spans all retries of an operation. fd_ is -1 while closed, so OpenLocked must come before any
 * write or read. A write that runs out of time throws, while a read returns nothing.
 */
#include "engine/lights/litra/hidraw_litra_link.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "engine/net/hid/hid_errors.h"

namespace lumora::litra {
namespace {

using Steady = std::chrono::steady_clock;

constexpr short kHangUpEvents = POLLERR | POLLHUP | POLLNVAL;  // 0x38 with POLLNVAL

int RemainingMs(Steady::time_point deadline) {
  // Rounds up so that 0.4 ms left waits 1 ms instead of spinning with 0. A passed deadline gives
  // 0, because poll takes a negative time-out as no limit.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::shared_ptr<HidrawLitraLink> HidrawLitraLink::Create(std::string path,
                                                         core::Executor blocking) {
  return std::shared_ptr<HidrawLitraLink>(
      new HidrawLitraLink(std::move(path), std::move(blocking)));
}

HidrawLitraLink::~HidrawLitraLink() {
  std::lock_guard lock(mu_);
  CloseLocked();
}

void HidrawLitraLink::OpenLocked() {
  if (fd_ != -1) return;
  // O_NONBLOCK makes a call that cannot proceed fail with EAGAIN, which leads to the bounded wait.
  const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    throw hid::HidIoError(
        fmt::format("Failed to open Litra device at '{}' (errno {}).", path_, errno));
  }
  fd_ = fd;
}

void HidrawLitraLink::WriteLocked(const Report& request) {
  const auto deadline = Steady::now() + kWriteLimit;
  for (;;) {
    // A short write sets no errno, so clearing it keeps a stale value out of the message below.
    errno = 0;
    const ssize_t written = ::write(fd_, request.data(), request.size());
    const int error = errno;
    // The report must go out in one write; 12 bytes of 20 is a failure, not a part to continue
    // from.
    if (written == static_cast<ssize_t>(request.size())) return;
    if (written < 0 && (error == EAGAIN || error == EINTR)) {
      if (!WaitLocked(POLLOUT, deadline)) {
        throw hid::HidTimeoutError(
            fmt::format("Litra write did not complete within {} ms.", kWriteLimit.count()));
      }
      continue;
    }
    throw hid::HidIoError(fmt::format("Litra write failed (wrote {} of {}, errno {}).", written,
                                      request.size(), error));
  }
}

std::optional<std::pair<Report, std::size_t>> HidrawLitraLink::ReadLocked() {
  Report buffer(kReadBuffer, 0);
  const auto deadline = Steady::now() + kReadLimit;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return std::pair{std::move(buffer), static_cast<std::size_t>(n)};
    const int error = errno;
    if (error != EAGAIN && error != EINTR) {
      throw hid::HidIoError(fmt::format("Litra read failed (errno {}).", error));
    }
    if (!WaitLocked(POLLIN, deadline)) return std::nullopt;
  }
}

bool HidrawLitraLink::WaitLocked(short events, Steady::time_point deadline) {
  for (;;) {
    pollfd p{fd_, events, 0};
    const int n = ::poll(&p, 1, RemainingMs(deadline));
    if (n > 0) {
      // Poll reports these events unasked, possibly beside POLLIN, so they are tested before the
      // descriptor counts as ready.
      if ((p.revents & kHangUpEvents) != 0) {
        throw hid::HidIoError(fmt::format("Litra device at fd {} reported poll events 0x{:X}.", fd_,
                                          static_cast<unsigned>(p.revents)));
      }
      return true;
    }
    if (n == 0) return false;
    const int error = errno;
    // After a signal the loop polls again with only the time still left, so signals do not
    // lengthen the wait.
    if (error != EINTR) throw hid::HidIoError(fmt::format("Litra poll failed (errno {}).", error));
  }
}

void HidrawLitraLink::CloseLocked() {
  if (fd_ != -1) ::close(fd_);
  // Makes a second close do nothing and lets OpenLocked open the node again.
  fd_ = -1;
}

}  // namespace lumora::litra
