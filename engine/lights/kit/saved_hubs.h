// What the providers of saved hubs share (Hue bridges, Home Assistant servers): the light list
// kept in step with a hub's lights, the hub lights the user hid, the periodic browse that follows
// moved hubs, and the disposal of every connection.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_manager.h"

namespace lumora::lights::kit {

// What a hub's connection needs of its provider; called without the connection's lock.
template <class Light>
class IHubLightSink {
 public:
  virtual ~IHubLightSink() = default;
  // The light becomes one of the engine's lights, replacing an earlier one of that id.
  virtual void Add(const std::shared_ptr<Light>& light) = 0;
  virtual void Remove(const std::shared_ptr<Light>& light) = 0;
  // The user removed this light of the hub: it is not offered.
  virtual bool IsHidden(const std::string& light_id) = 0;
  // The hub refused its key or token and must be paired again.
  virtual void Unauthorised(const std::string& hub_id) = 0;
};

// Puts a hub's light into the list; an earlier object of the same id goes first when `replaces`
// answers true for it (a rebuilt light replaces its earlier object).
template <class Light, class Replaces>
void PutHubLight(core::LightManager& manager, const std::shared_ptr<Light>& light,
                 Replaces&& replaces) {
  const auto snapshot = manager.Snapshot();
  for (const auto& present : *snapshot) {
    if (present->Id() == light->Id() && present != light && replaces(*present)) {
      manager.Remove(light->Id());
    }
  }
  manager.Add(light);
}

// Takes the light out of the list when this very object is there.
template <class Light>
void TakeHubLight(core::LightManager& manager, const std::shared_ptr<Light>& light) {
  const auto snapshot = manager.Snapshot();
  for (const auto& present : *snapshot) {
    if (present == light) {
      manager.Remove(light->Id());
      return;
    }
  }
}

// Whether a saved hub hides the light.
template <class Record>
bool HidesLight(const std::vector<Record>& records, const std::string& light_id) {
  return std::any_of(records.begin(), records.end(), [&](const Record& r) {
    return r.Hidden && std::find(r.Hidden->begin(), r.Hidden->end(), light_id) != r.Hidden->end();
  });
}

struct HubBrowse {
  std::string tag;  // "[Hue]": the maker's trace tag
  core::IClock* clock = nullptr;
  core::Duration period{};
  // Retries what waits for the hub (keys, tokens) each round.
  std::function<core::Task<void>()> retry;
  // Whether a saved hub could have moved, so discovery is asked this round.
  std::function<bool()> wanted;
  // Discovers within the window and applies what was found.
  std::function<core::Task<void>(core::CancellationToken)> discover;
};

// The browse loop: retry, then discover when wanted, then wait the period; a failure is traced
// with the tag and the loop goes on, until `stop`.
core::Task<void> BrowseHubsAsync(HubBrowse browse, core::CancellationToken stop);

}  // namespace lumora::lights::kit
