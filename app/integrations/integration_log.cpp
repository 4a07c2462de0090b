#include "app/integrations/integration_log.h"

#include <mutex>

#include "app/engine/native_lib.h"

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

void setIntegrationLogSinkForTests(std::function<void(const std::string& line)> replacement) {
  std::lock_guard lock(sinkLock());
  sink() = std::move(replacement);
}

}  // namespace lumora::app
