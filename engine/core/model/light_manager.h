// The one list of lights that are present right now. Providers add a light when they find one and
// remove it by id when it goes away; the facade and the group service follow the list's changes.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/model/i_light.h"

namespace lumora::core {

using LightList = std::vector<std::shared_ptr<ILight>>;

// One change of the list: a light appended at the end, or the light removed from an index.
struct LightListChange {
  enum class Kind { Added, Removed };
  Kind kind = Kind::Added;
  std::size_t index = 0;  // where the light is (Added) or was (Removed) just after this change
  std::shared_ptr<ILight> light;
  // False on every change of a batch (AddRange) but its last: a follower that rebuilds from the
  // snapshot does so once, when the batch is complete.
  bool batch_end = true;
};

// Changes are made under one plain lock, which is never held while a light, a subscriber or
// anything else outside the manager runs.
class LightManager {
 public:
  // Where the manager's diagnostic lines go: one line of text, without category, at level Info.
  using TraceSink = std::function<void(std::string_view line)>;

  // With no sink, diagnostic lines go to the engine's trace channel, which the log turns into
  // Info entries.
  explicit LightManager(TraceSink trace = {});
  LightManager(const LightManager&) = delete;
  LightManager& operator=(const LightManager&) = delete;

  // Adds the light unless one with the same id (ordinal) is present. A null light is an argument
  // error naming "light". An id that is not key-safe is accepted with a warning line.
  void Add(std::shared_ptr<ILight> light);
  // Adds several lights in one step, in order, with the same rules as Add: one new snapshot, and
  // one Added change per light, the last one marked as the batch's end.
  void AddRange(const std::vector<std::shared_ptr<ILight>>& lights);
  // Removes the light with that id, if any.
  void Remove(std::string_view id);

  // The lights in the order they were added. An immutable list, replaced as a whole on every
  // change; safe to keep and read from any thread. Waits at most for a pointer copy, never for a
  // change in progress or a subscriber.
  std::shared_ptr<const LightList> Snapshot() const;
  // The same list; read it freely from a LightsChanged subscriber.
  std::shared_ptr<const LightList> Lights() const { return Snapshot(); }

  // Every change is delivered exactly once, outside the manager's lock, one at a time and in the
  // order the changes were made: each reaches every subscriber before the next one starts. The
  // snapshot already shows the change when it is delivered (and may show later ones too).
  //
  // A thread that finds no delivery in progress delivers its own change, and every change made
  // meanwhile, before its Add or Remove returns. An Add or Remove made while another thread
  // delivers, or from inside a subscriber, only queues its change and returns at once; the change
  // follows the one being delivered. So a subscriber may add, remove and read the list, and a
  // subscriber that blocks delays later deliveries but never another thread's Add or Remove.
  // A subscriber's exception does not stall the queue: the remaining changes are delivered, then
  // the first exception is thrown from the Add or Remove of the delivering thread.
  Event<LightListChange>& LightsChanged() { return lights_changed_; }

 private:
  // Publishes `next` as the snapshot and queues `change`; answers the list it replaced.
  std::shared_ptr<const LightList> PublishLocked(std::shared_ptr<const LightList> next,
                                                 std::vector<LightListChange> changes);
  void WarnIfNotKeySafe(const std::string& id) const;
  // Drains the queue unless a delivery is in progress; takes the held lock and releases it.
  void DeliverPending(std::unique_lock<std::mutex> lock);
  void DeliverOne(LightListChange change) const;

  TraceSink trace_;
  // Guards the list, its ids and the delivery queue. Held only for list bookkeeping.
  std::mutex mu_;
  std::shared_ptr<const LightList> lights_;
  std::vector<std::string> ids_;  // parallel to lights_: no light is called under the lock
  std::deque<LightListChange> pending_;
  bool delivering_ = false;
  // Guards only the published pointer, for the length of a pointer copy, so that readers never
  // wait for list bookkeeping. (libstdc++ 12's atomic<shared_ptr> releases its internal lock with
  // a relaxed store in load(), which leaves the read formally racing with the next store.)
  mutable std::mutex snapshot_mu_;
  std::shared_ptr<const LightList> snapshot_;
  Event<LightListChange> lights_changed_;
};

}  // namespace lumora::core
