// The facade's groups and light navigator as the C interface sees them: group lookups and edits,
// the one navigator of the current order key with the rows of its last layout, the stored drop
// decision with its cached "changes" answer, and the groups-changed notification.
//
// Any thread may call it. Group edits and every navigator call run one at a time under one lock
// (the navigator and the order it rewrites have no lock of their own); lookups read the group
// service, which has its own. A groups-changed notice that a call causes on its own thread waits
// until that call has let the lock go, so the app may call straight back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/nav/lights_nav.h"
#include "engine/core/settings/settings_service.h"
#include "engine/native/capi/light_handles.h"
#include "engine/native/capi/nav_decision.h"

namespace lumora::capi {

class GroupNavAdapter {
 public:
  using Notify = void (*)();

  static constexpr char kNewGroupName[] = "New Group";

  // The services must outlive the facade. Follows the group service from now on: each of its
  // changes is announced after `handles` has rebuilt its group handles.
  GroupNavAdapter(core::LightManager& lights, core::LightGroupService& groups,
                  core::ISettingsService& settings, LightHandles& handles);
  GroupNavAdapter(const GroupNavAdapter&) = delete;
  GroupNavAdapter& operator=(const GroupNavAdapter&) = delete;

  std::int32_t GroupCount() const;
  std::string GroupIdAt(std::int32_t index) const;
  std::string GroupName(std::string_view group_id) const;
  // 0x40000000 | position in the group handles, or -1.
  std::int32_t GroupHandle(std::string_view group_id) const;
  std::string GroupOf(std::string_view light_id) const;
  // A blank name makes a "New Group"; answers the new group's id.
  std::string GroupCreate(std::string_view name);
  // With a navigator the folder's members take its place in the order first.
  void GroupDelete(std::string_view group_id);
  void GroupRename(std::string_view group_id, std::string_view name);
  void GroupAddMember(std::string_view group_id, std::string_view light_id);
  // With a navigator the light is placed right after its former folder first.
  void GroupRemoveMember(std::string_view light_id);
  void SetGroupsChangedCallback(Notify callback);

  // An empty key drops the navigator and the stored decision; another key replaces it.
  std::int32_t NavLayout(std::string_view order_key, std::string_view collapsed_folders);
  std::string NavRowId(std::int32_t index) const;
  std::int32_t NavRowKindAt(std::int32_t index) const;
  std::int32_t NavDropDecide(std::string_view dragged, std::int32_t zone, std::string_view over,
                             std::int32_t band);
  std::string NavDropString(std::int32_t field) const;
  std::int32_t NavDropInt(std::int32_t field);
  // None when nothing was done; the created group's id, or "" for any other drop.
  std::optional<std::string> NavDropPerform(std::string_view dragged, std::int32_t zone,
                                            std::string_view over, std::int32_t band);
  std::string NavGroupLights(std::string_view comma_separated_light_ids);

 private:
  class HeldCall;

  // The target of the drop, or none without a navigator or for an undefined zone or band.
  std::optional<core::NavDropTarget> DecideLocked(std::string_view dragged, std::int32_t zone,
                                                  std::string_view over, std::int32_t band) const;
  // Deferred while this thread holds the lock, else at once.
  void RaiseGroupsChanged() const;
  void CallGroupsChanged() const;

  core::LightManager& lights_;
  core::LightGroupService& groups_;
  core::ISettingsService& settings_;
  LightHandles& handles_;

  // Held for each group edit and navigator call, never while the app's callback runs.
  mutable std::mutex mu_;
  // A groups-changed notice of the call holding the lock, for when it lets go.
  mutable bool groups_changed_pending_ = false;
  std::shared_ptr<core::LightsNav> nav_;
  std::string order_key_;
  core::Subscription nav_subscription_;
  std::vector<core::NavRowRef> rows_;
  NavDecision decision_;
  std::optional<bool> changes_;

  std::atomic<Notify> groups_changed_{nullptr};
  core::Subscription groups_subscription_;
};

}  // namespace lumora::capi
