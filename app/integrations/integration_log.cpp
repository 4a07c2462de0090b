#include "app/integrations/integration_log.h"

#include <cstdio>
#include <mutex>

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

void integrationLog(std::string_view component, std::string_view text) {
  std::string line;
  line.reserve(component.size() + text.size() + 3);
  line.append("[").append(component).append("] ").append(text);
  std::lock_guard lock(sinkLock());
  if (sink()) {
    sink()(line);
    return;
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void setIntegrationLogSinkForTests(std::function<void(const std::string& line)> replacement) {
  std::lock_guard lock(sinkLock());
  sink() = std::move(replacement);
}

}  // namespace lumora::app
