#include "app/integrations/integration_log.h"

#include <cstdio>
#include <mutex>

#include "app/engine/native_lib.h"
#include "app/integrations/config_json.h"

namespace lumora::app {
namespace {

std::mutex& sinkLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::string&)>& sink() {
  static std::function<void(const std::string&)> held;
  return held;
}

}  // namespace

void integrationLog(IntegrationLogLevel level, std::string_view component, std::string_view text) {
  std::string line;
  line.reserve(component.size() + text.size() + 3);
  line.append("[").append(component).append("] ").append(text);
  // A path that is not UTF-8, such as a home folder's, as the bytes it is.
  line = withStrayBytesShown(line);
  {
    std::lock_guard lock(sinkLock());
    if (sink()) {
      sink()(line);
      return;
    }
  }
  NativeLib::logDiagnostic(
      level == IntegrationLogLevel::error ? NativeLib::LogLevel::error : NativeLib::LogLevel::info,
      QStringLiteral("integrations"), QString::fromStdString(line));
}

std::string withStrayBytesShown(std::string_view text) {
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    if (const size_t length = config_json::utf8SequenceAt(text, i)) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
    shown += escape;
    ++i;
  }
  return shown;
}

void setIntegrationLogSinkForTests(std::function<void(const std::string& line)> replacement) {
  std::lock_guard lock(sinkLock());
  sink() = std::move(replacement);
}

}  // namespace lumora::app
