#include "engine/agent/light_controller_directory.h"

#include <set>
#include <utility>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_enums.h"

namespace lumora::agent {
namespace {

std::string KindOf(core::Connectivity connectivity) {
  switch (connectivity) {
    case core::Connectivity::OnScreen:
      return "onscreen";
    case core::Connectivity::WiFi:
      return "wifi";
    case core::Connectivity::Bluetooth:
      return "bluetooth";
    case core::Connectivity::Usb:
      return "usb";
  }
  return std::to_string(static_cast<int>(connectivity));
}

bool ShowsInListing(const std::string& property) {
  return property.empty() || property == "State" || property == "Capabilities" ||
         property == "Name";
}

}  // namespace

LightControllerDirectory::LightControllerDirectory(core::LightManager* light_manager,
                                                   core::LightGroupService* groups,
                                                   core::ILightNameService* names)
    : lights_(light_manager), groups_(groups), names_(names) {
  if (lights_ == nullptr) throw core::ArgumentNullError("lightManager");
  if (groups_ == nullptr) throw core::ArgumentNullError("groups");
  lights_subscription_ = lights_->LightsChanged().Subscribe(
      [this](const core::LightListChange&) { OnStructureChanged(); });
  groups_subscription_ = groups_->Changed().Subscribe([this] { OnStructureChanged(); });
  if (names_ != nullptr) {
    names_subscription_ = names_->CustomNameChanged().Subscribe(
        [this](const std::string&) { state_changed_.Raise(); });
  }
  ResyncStateSubscriptions();
}

LightControllerDirectory::~LightControllerDirectory() {
  lights_subscription_.Reset();
  groups_subscription_.Reset();
  names_subscription_.Reset();
  std::map<const core::ILightController*, Subscribed> gone;
  {
    std::lock_guard lock(mu_);
    gone.swap(subscribed_);
  }
}

std::vector<LightDirectoryEntry> LightControllerDirectory::Snapshot() const {
  std::vector<LightDirectoryEntry> entries;
  const auto group_list = groups_->Groups();
  if (group_list) {
    for (const auto& group : *group_list) {
      std::vector<std::string> members;
      for (const auto& member : group->MemberControllers()) members.push_back(member->Id());
      entries.push_back({group, "group", group->Name(), std::nullopt, std::move(members)});
    }
  }
  const auto light_list = lights_->Snapshot();
  if (light_list) {
    for (const auto& light : *light_list) {
      std::string id = light->Id();
      std::string display = light->Name();
      if (names_ != nullptr) {
        if (auto custom = names_->GetCustomName(id); custom && !custom->empty()) {
          display = std::move(*custom);
        }
      }
      entries.push_back({groups_->ControllerFor(light), KindOf(light->Connectivity()),
                         std::move(display), groups_->GroupOf(id), std::nullopt});
    }
  }
  return entries;
}

std::optional<LightDirectoryEntry> LightControllerDirectory::Find(std::string_view id) const {
  for (auto& entry : Snapshot()) {
    if (entry.Controller->Id() == id) return std::move(entry);
  }
  return std::nullopt;
}

void LightControllerDirectory::ResyncStateSubscriptions() {
  std::map<const core::ILightController*, std::shared_ptr<core::ILightController>> current;
  for (const auto& entry : Snapshot()) current.emplace(entry.Controller.get(), entry.Controller);

  std::vector<Subscribed> dropped;
  {
    std::lock_guard lock(mu_);
    std::vector<const core::ILightController*> leaving;
    for (const auto& [key, _] : subscribed_) {
      if (!current.contains(key)) leaving.push_back(key);
    }
    for (const auto* key : leaving) {
      auto node = subscribed_.extract(key);
      node.mapped().subscription.Reset();
      dropped.push_back(std::move(node.mapped()));
    }
    for (auto& [key, controller] : current) {
      if (subscribed_.contains(key)) continue;
      auto subscription = controller->PropertyChanged().Subscribe([this](const std::string& name) {
        if (ShowsInListing(name)) state_changed_.Raise();
      });
      subscribed_.emplace(key, Subscribed{controller, std::move(subscription)});
    }
  }
  // The last reference to a dropped controller may go here, outside the lock.
  dropped.clear();
}

void LightControllerDirectory::OnStructureChanged() {
  ResyncStateSubscriptions();
  changed_.Raise();
}

}  // namespace lumora::agent
