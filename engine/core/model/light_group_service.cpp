/*
 * Keeps saved light groups in step with the lights that come and go, and hands out one cached
 * controller per light id. The constructor loads the definitions and attaches the lights that are
 * present; after that, user edits and light events change the same maps under mu_. Edits are
 * written to the store while the lock is held, whereas an arriving or leaving light changes only
 * memory. Methods ending in Locked expect the caller to hold mu_. Group changes are gathered in a
 * refresh list under the lock and raised once it is released, followed by changed_.
 */
#include "engine/core/model/light_group_service.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/unicode_text.h"

namespace lumora::core {
namespace {

using GroupControllers = std::vector<std::shared_ptr<LightGroupController>>;

// Four random bytes become eight hex digits, high half first: 0x3F adds "3" then "f". RAND_bytes
// reports success only as 1, so any other result throws before the buffer is read.
std::string NewGroupId() {
  unsigned char bytes[4];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw std::runtime_error("no random bytes for a group id");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "group-";
  // The bytes must stay unsigned: as a negative signed char, b >> 4 would index before the start
  // of kHex.
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

bool Contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Call with mu_ released, since a listener may call back into methods that lock it. A group can
// appear twice in the list and is then raised twice.
void RaiseAll(const GroupControllers& refresh) {
  for (const auto& group : refresh) group->RaiseAggregateChanged();
}

}  // namespace

LightGroupService::LightGroupService(std::shared_ptr<ILightGroupStore> store, LightManager* lights,
                                     UiDispatcher dispatcher, std::shared_ptr<LightUsage> usage)
    : store_(std::move(store)),
      lights_(lights),
      dispatcher_(std::move(dispatcher)),
      usage_(std::move(usage)),
      groups_(std::make_shared<const GroupList>()) {
  // Tests the member because the parameter has already been moved from. Both checks come before
  // the subscription, which dereferences lights_.
  if (!store_) throw ArgumentNullError("store");
  if (lights_ == nullptr) throw ArgumentNullError("lights");
  // Subscribed before the list is read, so that no light arriving meanwhile is missed.
  lights_subscription_ =
      lights_->LightsChanged().Subscribe([this](const LightListChange& c) { OnLightsChanged(c); });
  const auto snapshot = lights_->Snapshot();
  const std::vector<LightGroupDefinition> definitions = store_->Load();
  // Controllers are built before the lock: building one reads the light's id and capabilities.
  struct Found {
    std::string id;
    std::shared_ptr<ILight> light;
    std::shared_ptr<LightController> controller;  // null for a light that came meanwhile
  };
  std::vector<Found> found;
  for (const auto& light : *snapshot) {
    auto controller = NewController(light);
    // Braced initialisers run left to right, so the id is read before the controller pointer is
    // moved away.
    found.push_back({controller->Id(), light, std::move(controller)});
  }

  std::lock_guard lock(mu_);
  for (const Found& f : found) {
    // An id the handler has already seen keeps the handler's record, which is newer than the
    // snapshot.
    if (!seen_while_constructing_.contains(f.id)) present_[f.id] = f.light;
  }
  // Cleared under the same lock as the merge, so each event is either recorded as seen or runs
  // after the groups are published.
  constructing_ = false;
  seen_while_constructing_.clear();

  std::vector<Found> current;
  for (const Found& f : found) {
    if (present_.at(f.id) == f.light) current.push_back(f);
  }
  // Matches by light object, not id, so a light replaced under the same id during construction is
  // picked up here too. The handler could not attach it, because groups_ was still empty when it
  // ran.
  for (const auto& [id, light] : present_) {
    if (std::find(snapshot->begin(), snapshot->end(), light) == snapshot->end()) {
      current.push_back({id, light, nullptr});
    }
  }

  GroupList groups;
  for (const LightGroupDefinition& d : definitions) {
    auto group = std::make_shared<LightGroupController>(d.Id, d.Name, dispatcher_);
    memberships_[d.Id] = d.MemberIds;
    groups.push_back(group);
    for (const Found& c : current) {
      if (!Contains(d.MemberIds, c.id)) continue;
      // Only a light that arrived during construction has its controller built here.
      group->Attach(
          ControllerForLocked(c.id, c.light, c.controller ? c.controller : NewController(c.light)));
    }
  }
  PublishGroupsLocked(std::move(groups));
}

// The handler captures this, so the subscription ends before the members are destroyed.
LightGroupService::~LightGroupService() { lights_subscription_.Reset(); }

// The returned list is never modified afterwards, so a caller can walk it without the lock while
// later edits publish new lists.
std::shared_ptr<const LightGroupService::GroupList> LightGroupService::Groups() const {
  std::lock_guard lock(mu_);
  return groups_;
}

void LightGroupService::PublishGroupsLocked(GroupList next) {
  groups_ = std::make_shared<const GroupList>(std::move(next));
}

std::shared_ptr<LightController> LightGroupService::NewController(
    const std::shared_ptr<ILight>& light) const {
  return std::make_shared<LightController>(light, std::nullopt, dispatcher_, usage_);
}

// Lookup is by id alone and the first controller cached wins; the candidate is dropped if one
// exists. A caller that must switch to a new light object has to erase the old entry first, as
// OnLightsChanged does.
std::shared_ptr<LightController> LightGroupService::ControllerForLocked(
    const std::string& id, const std::shared_ptr<ILight>& light,
    const std::shared_ptr<LightController>& candidate) {
  auto it = controllers_.find(id);
  if (it != controllers_.end()) return it->second.controller;
  controllers_.emplace(id, CachedController{light, candidate});
  return candidate;
}

std::shared_ptr<LightController> LightGroupService::ControllerFor(
    const std::shared_ptr<ILight>& light) {
  if (!light) throw ArgumentNullError("light");
  const std::string id = light->Id();
  {
    std::lock_guard lock(mu_);
    auto it = controllers_.find(id);
    if (it != controllers_.end()) return it->second.controller;
  }
  // Built outside the lock; another thread may have cached one meanwhile, and that one wins.
  auto candidate = NewController(light);
  std::lock_guard lock(mu_);
  return ControllerForLocked(id, light, candidate);
}

std::shared_ptr<LightGroupController> LightGroupService::FindGroupLocked(
    const std::string& group_id) const {
  for (const auto& g : *groups_) {
    if (g->Id() == group_id) return g;
  }
  return nullptr;
}

// If stored definitions list a light in several groups, the first in list order is the one
// returned.
std::shared_ptr<LightGroupController> LightGroupService::GroupOfLocked(
    const std::string& light_id) const {
  for (const auto& g : *groups_) {
    auto it = memberships_.find(g->Id());
    if (it != memberships_.end() && Contains(it->second, light_id)) return g;
  }
  return nullptr;
}

// Joins the two halves of a definition: the name lives in the controller, the member ids in
// memberships_. Does nothing when the group is gone.
void LightGroupService::SaveLocked(const std::string& group_id) {
  auto group = FindGroupLocked(group_id);
  auto members = memberships_.find(group_id);
  if (!group || members == memberships_.end()) return;
  store_->Save(LightGroupDefinition{group_id, group->Name(), members->second});
}

// Removes one entry from the first group that lists the light and saves the shortened list. The
// erase relies on GroupOfLocked having just found the id there. Returns false if no group lists
// it.
bool LightGroupService::TakeOutLocked(const std::string& light_id, GroupControllers& refresh) {
  auto group = GroupOfLocked(light_id);
  if (!group) return false;
  auto& members = memberships_[group->Id()];
  members.erase(std::find(members.begin(), members.end(), light_id));
  if (group->Detach(light_id)) refresh.push_back(group);
  SaveLocked(group->Id());
  return true;
}

std::shared_ptr<LightGroupController> LightGroupService::CreateGroup(std::string name) {
  const std::string id = NewGroupId();
  auto group = std::make_shared<LightGroupController>(id, name, dispatcher_);
  {
    std::lock_guard lock(mu_);
    // The empty entry is what makes AddMember accept the new group.
    memberships_[id] = {};
    GroupList next = *groups_;
    next.push_back(group);
    PublishGroupsLocked(std::move(next));
    store_->Save(LightGroupDefinition{id, std::move(name), {}});
  }
  changed_.Raise();
  return group;
}

void LightGroupService::DeleteGroup(const std::string& group_id) {
  {
    std::lock_guard lock(mu_);
    auto group = FindGroupLocked(group_id);
    if (!group) return;
    // Only the group lets go of its lights; their controllers stay cached for other callers.
    group->DetachAll();
    memberships_.erase(group_id);
    GroupList next = *groups_;
    std::erase(next, group);
    PublishGroupsLocked(std::move(next));
    store_->Delete(group_id);
  }
  changed_.Raise();
}

void LightGroupService::RenameGroup(const std::string& group_id,
                                    std::optional<std::string_view> name) {
  std::shared_ptr<LightGroupController> group;
  {
    std::lock_guard lock(mu_);
    group = FindGroupLocked(group_id);
  }
  if (!group) return;
  const std::string_view trimmed = name ? TrimWhiteSpace(*name) : std::string_view();
  // Raises "Name" on this thread, outside the service's lock.
  group->SetName(trimmed.empty() ? std::string("Group") : std::string(trimmed));
  {
    std::lock_guard lock(mu_);
    // Looks the group up again, so one deleted between the two locks is not written back to the
    // store.
    SaveLocked(group_id);
  }
  changed_.Raise();
}

// Moves a light into a group, leaving any earlier one. Adding a light to its own group sends it to
// the end: with [a, b, c], adding a saves [b, c] and then [b, c, a].
void LightGroupService::AddMember(const std::string& group_id, const std::string& light_id) {
  GroupControllers refresh;
  std::shared_ptr<ILight> light;
  {
    std::lock_guard lock(mu_);
    auto p = present_.find(light_id);
    if (p != present_.end() && !controllers_.contains(light_id)) light = p->second;
  }
  // A controller the light does not have yet is built before the lock.
  const std::shared_ptr<LightController> candidate = light ? NewController(light) : nullptr;
  {
    std::lock_guard lock(mu_);
    // Checked before the light is taken out, so an unknown target leaves it in its present group.
    if (!memberships_.contains(group_id)) return;
    TakeOutLocked(light_id, refresh);
    auto& members = memberships_[group_id];
    // The id can still be listed when stored data held it twice, or in two groups, since
    // TakeOutLocked removes a single entry.
    if (!Contains(members, light_id)) {
      members.push_back(light_id);
      SaveLocked(group_id);
    }
    auto p = present_.find(light_id);
    // An absent light is only recorded as a member; OnLightsChanged attaches it when it arrives.
    if (p != present_.end()) {
      std::shared_ptr<LightController> controller;
      if (auto cached = controllers_.find(light_id); cached != controllers_.end()) {
        controller = cached->second.controller;
      } else {
        // Only when the light came or changed between the two locks is one built here.
        controller = ControllerForLocked(
            light_id, p->second,
            p->second == light && candidate ? candidate : NewController(p->second));
      }
      auto target = FindGroupLocked(group_id);
      if (target && target->Attach(controller)) refresh.push_back(target);
    }
  }
  RaiseAll(refresh);
  changed_.Raise();
}

void LightGroupService::RemoveMember(const std::string& light_id) {
  GroupControllers refresh;
  {
    std::lock_guard lock(mu_);
    if (!TakeOutLocked(light_id, refresh)) return;
  }
  RaiseAll(refresh);
  changed_.Raise();
}

// Counts listed ids, whether or not the lights are present. An unknown group gives 0, just like an
// empty one.
int LightGroupService::MemberCount(const std::string& group_id) const {
  std::lock_guard lock(mu_);
  auto it = memberships_.find(group_id);
  return it == memberships_.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<std::string> LightGroupService::MemberIds(const std::string& group_id) const {
  std::lock_guard lock(mu_);
  auto it = memberships_.find(group_id);
  return it == memberships_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::string> LightGroupService::GroupOf(const std::string& light_id) const {
  std::lock_guard lock(mu_);
  auto group = GroupOfLocked(light_id);
  if (!group) return std::nullopt;
  return group->Id();
}

void LightGroupService::OnLightsChanged(const LightListChange& change) {
  if (!change.light) return;
  const std::string id = change.light->Id();
  std::vector<std::shared_ptr<LightController>> dispose;
  GroupControllers refresh;
  bool groups_changed = false;
  // Built before the service's lock: building one reads the light.
  std::shared_ptr<LightController> candidate;
  if (change.kind == LightListChange::Kind::Added) candidate = NewController(change.light);
  {
    std::lock_guard lock(mu_);
    if (constructing_) seen_while_constructing_.insert(id);
    if (change.kind == LightListChange::Kind::Added) {
      present_[id] = change.light;
      auto cached = controllers_.find(id);
      // A different light object under a known id retires the old controller, otherwise
      // ControllerForLocked would return it again. For the same object the cached controller stays
      // and the candidate is dropped.
      if (cached != controllers_.end() && cached->second.light != change.light) {
        dispose.push_back(cached->second.controller);
        controllers_.erase(cached);
      }
      if (auto group = GroupOfLocked(id)) {
        groups_changed = true;
        if (group->Attach(ControllerForLocked(id, change.light, candidate)))
          refresh.push_back(group);
      }
    } else {
      // The id stays in memberships_ and nothing is saved, so the light rejoins its group when it
      // returns.
      present_.erase(id);
      if (auto group = GroupOfLocked(id)) {
        groups_changed = true;
        if (group->Detach(id)) refresh.push_back(group);
      }
      auto cached = controllers_.find(id);
      if (cached != controllers_.end()) {
        dispose.push_back(cached->second.controller);
        controllers_.erase(cached);
      }
    }
  }
  // Runs after the lock is released, when the controllers have already left the cache.
  for (const auto& controller : dispose) controller->Dispose();
  RaiseAll(refresh);
  // Lights that belong to no group raise nothing here.
  if (groups_changed) changed_.Raise();
}

}  // namespace lumora::core
