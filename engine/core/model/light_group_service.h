// Everything about light groups: the stored definitions, member lists, one live group controller
// per group, the lights present now, and the one LightController per present light that every
// feature driving a single light gets from ControllerFor.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_group_controller.h"
#include "engine/core/model/light_group_definition.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/ui_notify.h"

namespace lumora::core {

class LightUsage;

// A light id is in at most one member list after any operation here; stored data that lists a
// light twice loads unchanged. The service's lock is never held while a light, a controller's
// subscriber or a Changed handler runs; it comes before a group controller's own lock. The light
// list's changes reach it outside the list's lock, in order.
class LightGroupService {
 public:
  using GroupList = std::vector<std::shared_ptr<LightGroupController>>;

  // A null store is an argument error naming "store", a null light list one naming "lights".
  LightGroupService(std::shared_ptr<ILightGroupStore> store, LightManager* lights,
                    UiDispatcher dispatcher = {}, std::shared_ptr<LightUsage> usage = {});
  ~LightGroupService();
  LightGroupService(const LightGroupService&) = delete;
  LightGroupService& operator=(const LightGroupService&) = delete;

  // Stored order, then creation order. Replaced as a whole on every change: keep it freely.
  std::shared_ptr<const GroupList> Groups() const;
  // Raised after the groups or their members changed, outside the service's lock.
  Event<>& Changed() { return changed_; }

  // The id is "group-" and 8 lower-case hexadecimal digits; the name is used unchanged.
  std::shared_ptr<LightGroupController> CreateGroup(std::string name);
  void DeleteGroup(const std::string& group_id);
  // A blank or absent name becomes "Group"; otherwise the name is trimmed.
  void RenameGroup(const std::string& group_id, std::optional<std::string_view> name);
  // Moves the light out of its current group (the target too: it goes to the end).
  void AddMember(const std::string& group_id, const std::string& light_id);
  void RemoveMember(const std::string& light_id);
  int MemberCount(const std::string& group_id) const;
  std::vector<std::string> MemberIds(const std::string& group_id) const;
  std::optional<std::string> GroupOf(const std::string& light_id) const;
  // The one controller of the light, created on first demand. A null light is an argument error
  // naming "light".
  std::shared_ptr<LightController> ControllerFor(const std::shared_ptr<ILight>& light);

 private:
  struct CachedController {
    std::shared_ptr<ILight> light;
    std::shared_ptr<LightController> controller;
  };

  std::shared_ptr<LightController> NewController(const std::shared_ptr<ILight>& light) const;
  // The cached controller, or `candidate` cached as the light's controller.
  std::shared_ptr<LightController> ControllerForLocked(
      const std::string& id, const std::shared_ptr<ILight>& light,
      const std::shared_ptr<LightController>& candidate);
  std::shared_ptr<LightGroupController> FindGroupLocked(const std::string& group_id) const;
  // The first group, in the order of Groups, whose member list holds the light.
  std::shared_ptr<LightGroupController> GroupOfLocked(const std::string& light_id) const;
  // Takes the light out of its group; the group controller when the detach removed a member.
  bool TakeOutLocked(const std::string& light_id,
                     std::vector<std::shared_ptr<LightGroupController>>& refresh);
  void SaveLocked(const std::string& group_id);
  void PublishGroupsLocked(GroupList next);
  void OnLightsChanged(const LightListChange& change);

  const std::shared_ptr<ILightGroupStore> store_;
  LightManager* const lights_;
  const UiDispatcher dispatcher_;
  const std::shared_ptr<LightUsage> usage_;

  mutable std::mutex mu_;
  std::map<std::string, std::vector<std::string>, std::less<>> memberships_;
  std::shared_ptr<const GroupList> groups_;
  std::map<std::string, std::shared_ptr<ILight>, std::less<>> present_;
  std::map<std::string, CachedController, std::less<>> controllers_;
  bool constructing_ = true;
  std::set<std::string, std::less<>> seen_while_constructing_;
  Event<> changed_;
  Subscription lights_subscription_;
};

}  // namespace lumora::core
