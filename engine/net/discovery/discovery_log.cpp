#include "engine/net/discovery/discovery_log.h"

#include <memory>
#include <mutex>

namespace lumora::net {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mu;
  return mu;
}

std::shared_ptr<const DiscoveryLogSink>& SinkSlot() {
  static std::shared_ptr<const DiscoveryLogSink> sink;
  return sink;
}

}  // namespace

void SetDiscoveryLogSink(DiscoveryLogSink sink) {
  auto next = sink ? std::make_shared<const DiscoveryLogSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(SinkMutex());
  SinkSlot() = std::move(next);
}

void DiscoveryLog(DiscoveryLogLevel level, std::string_view category, const std::string& text) {
  std::shared_ptr<const DiscoveryLogSink> sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = SinkSlot();
  }
  if (sink) (*sink)(level, category, text);
}

}  // namespace lumora::net
