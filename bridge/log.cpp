/*
 * Hands log lines to a sink, one at a time under a lock, and turns the failure of a task into such
 * a line.
 */
#include "bridge/log.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>

namespace lumora::bridge {

namespace {

void WriteToStderr(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // standard error is gone: there is nowhere left to say so
    }
    // A write may take only part of the text; the loop sends the rest.
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

Log::Log() : sink_(WriteToStderr) {}

void Log::Line(std::string_view text) const {
  std::lock_guard lock(mutex_);
  sink_(text);
}

// The coroutine keeps its own `task` and `prefix`, but `log` is a reference and must outlive it.
core::Task<void> LogFailure(core::Task<void> task, const Log& log, std::string prefix) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    log.Line(prefix + e.what());
  }
}

}  // namespace lumora::bridge
