#include "engine/core/log/stderr_log_sink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace lumora::core {

void StderrLogSink::Write(std::span<const LogEntry> batch) {
  std::string text;
  for (const LogEntry& entry : batch) {
    if (entry.level < LogLevel::kWarning) continue;
    AppendSingleLine(text, entry.message);
    text += '\n';
  }
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed standard error is no reason to stop the other sinks
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace lumora::core
