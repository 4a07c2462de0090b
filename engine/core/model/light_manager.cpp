/*
 * Keeps an ordered list of lights with unique ids and reports changes to subscribers in the order
 * they were made. A change copies the current list, edits the copy, publishes it and queues a
 * notice under mu_, then drains the queue with the lock released during each callback. Published
 * lists are not altered afterwards, so a reader can go on using the one it holds. ids_ runs
 * parallel to the list, entry for entry, and has to change with it under the same lock.
 */
#include "engine/core/model/light_manager.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_id.h"

namespace lumora::core {

// snapshot_ is copied from lights_, so lights_ has to be declared before it in the class.
LightManager::LightManager(TraceSink trace)
    : trace_(trace ? std::move(trace) : TraceSink(&Trace::WriteLine)),
      lights_(std::make_shared<const LightList>()),
      snapshot_(lights_) {}

void LightManager::WarnIfNotKeySafe(const std::string& id) const {
  if (!LightId::IsKeySafe(id)) {
    trace_("[lights] WARNING: light Id '" + id +
           "' is not settings-key-safe; per-light settings persistence will fail for it. Mint it "
           "via LightId.Safe.");
  }
}

void LightManager::Add(std::shared_ptr<ILight> light) {
  if (!light) throw ArgumentNullError("light");
  std::string id = light->Id();
  WarnIfNotKeySafe(id);

  // Declared before the lock: the replaced list is released after it.
  std::shared_ptr<const LightList> replaced;
  std::unique_lock lock(mu_);
  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return;
  auto next = std::make_shared<LightList>(*lights_);
  next->push_back(light);
  const std::size_t index = next->size() - 1;
  ids_.push_back(std::move(id));
  std::vector<LightListChange> changes;
  changes.push_back(LightListChange{LightListChange::Kind::Added, index, std::move(light)});
  replaced = PublishLocked(std::move(next), std::move(changes));
  DeliverPending(std::move(lock));
}

void LightManager::AddRange(const std::vector<std::shared_ptr<ILight>>& lights) {
  // The whole batch is checked first, so one null entry means that none of the lights is added.
  for (const auto& light : lights) {
    if (!light) throw ArgumentNullError("light");
  }
  // Ids are read before the lock: no light is called under it.
  std::vector<std::string> ids;
  ids.reserve(lights.size());
  for (const auto& light : lights) {
    ids.push_back(light->Id());
    WarnIfNotKeySafe(ids.back());
  }

  std::shared_ptr<const LightList> replaced;
  std::unique_lock lock(mu_);
  auto next = std::make_shared<LightList>(*lights_);
  std::vector<LightListChange> changes;
  std::unordered_set<std::string> present(ids_.begin(), ids_.end());
  for (std::size_t i = 0; i < lights.size(); ++i) {
    // The set holds the ids already listed and those taken earlier from this batch, so the first
    // light with an id wins.
    if (!present.insert(ids[i]).second) continue;
    next->push_back(lights[i]);
    ids_.push_back(std::move(ids[i]));
    changes.push_back(LightListChange{LightListChange::Kind::Added, next->size() - 1, lights[i],
                                      /*batch_end=*/false});
  }
  if (changes.empty()) return;
  // Only the last change closes the batch: three added lights carry false, false, true.
  changes.back().batch_end = true;
  replaced = PublishLocked(std::move(next), std::move(changes));
  DeliverPending(std::move(lock));
}

void LightManager::Remove(std::string_view id) {
  std::shared_ptr<const LightList> replaced;
  std::unique_lock lock(mu_);
  const auto found = std::find(ids_.begin(), ids_.end(), id);
  if (found == ids_.end()) return;
  const auto index = static_cast<std::size_t>(found - ids_.begin());
  auto next = std::make_shared<LightList>(*lights_);
  auto removed = (*next)[index];
  next->erase(next->begin() + static_cast<std::ptrdiff_t>(index));
  ids_.erase(found);
  std::vector<LightListChange> changes;
  changes.push_back(LightListChange{LightListChange::Kind::Removed, index, std::move(removed)});
  replaced = PublishLocked(std::move(next), std::move(changes));
  DeliverPending(std::move(lock));
}

std::shared_ptr<const LightList> LightManager::Snapshot() const {
  // A separate mutex, so that a reader does not wait while a list is copied under mu_.
  std::lock_guard lock(snapshot_mu_);
  return snapshot_;
}

// The caller must hold mu_. The old list is returned rather than dropped here, because releasing
// its last reference could run light destructors under the lock.
std::shared_ptr<const LightList> LightManager::PublishLocked(std::shared_ptr<const LightList> next,
                                                             std::vector<LightListChange> changes) {
  std::shared_ptr<const LightList> replaced = std::exchange(lights_, next);
  {
    std::lock_guard lock(snapshot_mu_);
    snapshot_ = std::move(next);
  }
  for (auto& change : changes) pending_.push_back(std::move(change));
  return replaced;
}

// One thread delivers at a time, so a change made meanwhile is only queued, and the call that made
// it may return before it is reported. An exception from a subscriber does not stop later changes:
// the first one is kept and rethrown at the end to the delivering caller, even if another thread
// made that change.
void LightManager::DeliverPending(std::unique_lock<std::mutex> lock) {
  // The thread delivering now (perhaps this one, inside a subscriber) delivers it next.
  if (delivering_) return;
  delivering_ = true;
  std::exception_ptr first_failure;
  while (!pending_.empty()) {
    LightListChange change = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    try {
      // Takes the change, so that a removed light is released outside the lock.
      DeliverOne(std::move(change));
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
    }
    lock.lock();
  }
  // Cleared under the lock while the queue is empty, so the next change finds no delivery running
  // and starts its own. If it stayed set, later changes would queue up undelivered.
  delivering_ = false;
  lock.unlock();
  if (first_failure) std::rethrow_exception(first_failure);
}

void LightManager::DeliverOne(LightListChange change) const { lights_changed_.Raise(change); }

}  // namespace lumora::core
