/*
 * Keeps one process-wide list of listeners that is replaced, never changed in place. Writers take
 * the current list under the lock and call the listeners after releasing it, so a listener may
 * itself trace, add or remove without deadlock.
 */
#include "engine/core/log/trace.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace lumora::core {
namespace {

struct Listeners {
  std::mutex mutex;
  std::shared_ptr<const std::vector<std::shared_ptr<ITraceListener>>> list =
      std::make_shared<const std::vector<std::shared_ptr<ITraceListener>>>();
};

// Never destroyed: threads may still trace while the process exits.
Listeners& Channel() {
  static Listeners* channel = new Listeners();
  return *channel;
}

std::shared_ptr<const std::vector<std::shared_ptr<ITraceListener>>> Snapshot() {
  Listeners& c = Channel();
  std::lock_guard lock(c.mutex);
  return c.list;
}

}  // namespace

void Trace::Write(std::string_view text) {
  // Holding the list keeps its listeners alive during the loop; one removed meanwhile may still
  // receive this text.
  const auto list = Snapshot();
  for (const auto& listener : *list) listener->Write(text);
}

void Trace::WriteLine(std::string_view text) {
  const auto list = Snapshot();
  for (const auto& listener : *list) listener->WriteLine(text);
}

void Trace::AddListener(std::shared_ptr<ITraceListener> listener) {
  if (!listener) return;
  Listeners& c = Channel();
  std::lock_guard lock(c.mutex);
  // Works on a copy, because other threads may be walking the old list.
  auto next = std::make_shared<std::vector<std::shared_ptr<ITraceListener>>>(*c.list);
  next->push_back(std::move(listener));
  c.list = std::move(next);
}

void Trace::RemoveListener(const std::shared_ptr<ITraceListener>& listener) {
  Listeners& c = Channel();
  std::lock_guard lock(c.mutex);
  auto next = std::make_shared<std::vector<std::shared_ptr<ITraceListener>>>(*c.list);
  // Removes every entry of a listener added more than once.
  std::erase(*next, listener);
  c.list = std::move(next);
}

}  // namespace lumora::core
