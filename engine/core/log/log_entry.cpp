#include "engine/core/log/log_entry.h"

#include <atomic>

namespace lumora::core {

std::uint32_t CurrentLogThreadId() {
  static std::atomic<std::uint32_t> next{1};
  thread_local const std::uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

void AppendSingleLine(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    out.append(text.data() + start, i - start);
    out += c == '\r' ? "\\r" : "\\n";
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

}  // namespace lumora::core
