/*
 * Collects handlers in a locked list and hands them to the target as one batch, with at most one
 * flush scheduled at a time.
 */
#include "engine/base/runtime/gathering_executor.h"

namespace lumora::core {

GatheringExecutor::GatheringExecutor(Executor target, Executor pool)
    : queue_(std::make_shared<Queue>(std::move(target), std::move(pool))) {}

// posting and deferring read the members, since the parameters are already moved from; target and
// pool must stay declared first.
GatheringExecutor::Queue::Queue(Executor t, Executor p)
    : target(std::move(t)),
      pool(std::move(p)),
      posting(boost::asio::require(target, boost::asio::execution::blocking.never)),
      deferring(
          boost::asio::prefer(boost::asio::require(pool, boost::asio::execution::blocking.never),
                              boost::asio::execution::relationship.continuation)) {}

void GatheringExecutor::Queue::Add(std::unique_ptr<Item> item) {
  {
    std::lock_guard lock(mu);
    pending.push_back(std::move(item));
    if (flush_due) return;
    flush_due = true;
  }
  deferring.execute([self = shared_from_this()] { self->Flush(); });
}

void GatheringExecutor::Queue::Flush() {
  std::lock_guard lock(mu);
  flush_due = false;
  // posting never runs a handler inline, so none runs while mu is held, where a call to Add would
  // deadlock.
  if (pending.empty()) return;
  // Handed over under the lock: a later flush cannot overtake this one on the target.
  posting.execute([items = std::move(pending)] {
    for (const auto& item : items) item->Run();
  });
  pending.clear();
}

}  // namespace lumora::core
