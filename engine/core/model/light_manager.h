// The one list of lights that are present right now. Providers add a light when they find one and
// remove it by id when it goes away; the facade and the group service follow the list's changes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/i_light.h"
#include "engine/base/runtime/event.h"

namespace lumora::core {

using LightList = std::vector<std::shared_ptr<ILight>>;

// One change of the list: a light appended at the end, or the light removed from an index.
struct LightListChange {
  enum class Kind { Added, Removed };
  Kind kind = Kind::Added;
  std::size_t index = 0;  // where the light now is (Added) or was (Removed)
  std::shared_ptr<ILight> light;
};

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
  // Removes the light with that id, if any.
  void Remove(std::string_view id);

  // The lights in the order they were added. An immutable list, replaced as a whole on every
  // change; safe to keep and read from any thread. Never waits for a change in progress.
  std::shared_ptr<const LightList> Snapshot() const;
  // The same list; read it freely from a LightsChanged subscriber.
  std::shared_ptr<const LightList> Lights() const { return Snapshot(); }

  // Raised synchronously on the adding or removing thread while the manager's lock is held, after
  // the snapshot already shows the change. A subscriber may read the list and may add or remove
  // on its own thread, but must never wait for another thread that adds or removes lights.
  Event<LightListChange>& LightsChanged() { return lights_changed_; }

 private:
  void Publish(std::shared_ptr<const LightList> next);

  TraceSink trace_;
  // Serialises changes. Re-entrant: a subscriber that adds or removes on the notifying thread
  // must not deadlock.
  std::recursive_mutex mu_;
  // Guards only the snapshot pointer, for the length of a pointer copy: readers never wait for a
  // change in progress or for a subscriber. (libstdc++ 12's atomic<shared_ptr> releases its
  // internal lock with a relaxed store in load(), which leaves the read formally racing with the
  // next store.)
  mutable std::mutex snapshot_mu_;
  std::shared_ptr<const LightList> snapshot_;
  Event<LightListChange> lights_changed_;
};

}  // namespace lumora::core
