// Drives a group of lights as if it were one light: name, capabilities and state are derived from
// the members on every read, and an intent is applied to every member at once. The group service
// attaches and detaches members as lights join, leave, appear and disappear.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/ui_notify.h"

namespace lumora::core {

// Create it with std::make_shared: member notifications reach it through a weak reference.
class LightGroupController final : public IGroupController,
                                   public std::enable_shared_from_this<LightGroupController> {
 public:
  LightGroupController(std::string id, std::string name, UiDispatcher dispatcher = {});
  ~LightGroupController() override;
  LightGroupController(const LightGroupController&) = delete;
  LightGroupController& operator=(const LightGroupController&) = delete;

  std::string Id() const override { return id_; }
  std::string Name() const override;
  // Raises "Name" when the name differs (ordinal).
  void SetName(std::string name);
  LightCapabilities Capabilities() const override;
  LightControlState State() const override;
  // Applies to every member at once; fails, once all have ended, with the first failure in member
  // order. Adjustments carry the member's name: "Desk: clamped ...".
  Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken cancellation) override;
  Event<std::string>& PropertyChanged() override { return property_changed_; }
  std::vector<std::shared_ptr<ILightController>> MemberControllers() const override;

  // The group service's calls. Attach answers false when a member with that id is attached;
  // Detach false when none is. They take only this controller's lock and call no member.
  bool Attach(std::shared_ptr<ILightController> member);
  bool Detach(const std::string& light_id);
  void DetachAll();
  // After membership changes: "Members", "Capabilities", "State".
  void RaiseAggregateChanged();

  // The tone last chosen through this group, if any.
  std::optional<std::string> ToneSelection() const;
  int ApplyingCount() const { return applying_.load(); }

 private:
  using Members = std::vector<std::shared_ptr<ILightController>>;

  std::shared_ptr<const Members> Snapshot() const;
  void OnMemberChanged(const std::string& property);
  void DropStaleSelection();
  void Raise(const char* property);
  std::optional<std::string> ReportedMode(const Members& members,
                                          const LightCapabilities& group_caps) const;
  std::optional<std::string> ImpliedTone(const Members& members, const LightIntent& intent) const;

  const std::string id_;
  const UiDispatcher dispatcher_;
  mutable std::mutex mu_;
  std::string name_;
  std::optional<std::string> tone_selection_;
  std::shared_ptr<const Members> members_;
  std::vector<std::pair<std::string, Subscription>> member_subscriptions_;
  std::atomic<int> applying_{0};
  Event<std::string> property_changed_;
};

}  // namespace lumora::core
