// Everything an agent can address: every light group, then every present light, read afresh on
// each request. The directory stores nothing but its subscriptions to the controllers it has
// handed out, so ids, names and membership are always read as they stand.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_light_name_service.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_manager.h"

namespace lumora::agent {

struct LightDirectoryEntry {
  std::shared_ptr<core::ILightController> Controller;
  std::string Kind;  // "group", or the light's connectivity in lower case
  std::string DisplayName;
  std::optional<std::string> GroupId;                 // lights only
  std::optional<std::vector<std::string>> MemberIds;  // groups only

  friend bool operator==(const LightDirectoryEntry&, const LightDirectoryEntry&) = default;
};

class LightControllerDirectory {
 public:
  // Throws an argument error naming "lightManager" or "groups" when one is missing; names may be
  // null, and lights then show their own names.
  LightControllerDirectory(core::LightManager* light_manager, core::LightGroupService* groups,
                           core::ILightNameService* names = nullptr);
  ~LightControllerDirectory();
  LightControllerDirectory(const LightControllerDirectory&) = delete;
  LightControllerDirectory& operator=(const LightControllerDirectory&) = delete;

  std::vector<LightDirectoryEntry> Snapshot() const;
  std::optional<LightDirectoryEntry> Find(std::string_view id) const;

  core::Event<>& Changed() { return changed_; }
  core::Event<>& StateChanged() { return state_changed_; }

  void ResyncStateSubscriptions();

 private:
  void OnStructureChanged();

  core::LightManager* const lights_;
  core::LightGroupService* const groups_;
  core::ILightNameService* const names_;

  // Keyed by object identity; the shared pointer keeps the key from being reused.
  struct Subscribed {
    std::shared_ptr<core::ILightController> controller;
    core::Subscription subscription;
  };
  std::mutex mu_;
  std::map<const core::ILightController*, Subscribed> subscribed_;

  core::Event<> changed_;
  core::Event<> state_changed_;
  core::Subscription lights_subscription_;
  core::Subscription groups_subscription_;
  core::Subscription names_subscription_;
};

}  // namespace lumora::agent
