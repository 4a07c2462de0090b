/*
 * Looks up and edits light groups and drives one drag-and-drop navigator for callers that pass
 * plain numbers and text. NavLayout builds or reuses the navigator and copies its rows, which the
 * row readers then index. NavDropDecide stores a decision that NavDropString and NavDropInt read
 * field by field, while NavDropPerform works out its target afresh from its own arguments. Edits
 * and navigator calls each hold a HeldCall, which locks mu_ and puts off change notices until the
 * lock is free; plain group lookups go without it.
 */
#include "engine/native/capi/group_nav_adapter.h"

#include <set>
#include <utility>

#include "engine/core/model/unicode_text.h"
#include "engine/core/nav/nav_drop.h"
#include "engine/core/nav/nav_order.h"

namespace lumora::capi {
namespace {

// Callers pass a bare number, so the range is checked before DecideLocked casts it to the enum.
bool IsZone(std::int32_t zone) {
  return zone >= static_cast<int>(core::NavDropZone::OnRow) &&
         zone <= static_cast<int>(core::NavDropZone::BelowFolder);
}

bool IsBand(std::int32_t band) {
  return band >= static_cast<int>(core::NavDropBand::Above) &&
         band <= static_cast<int>(core::NavDropBand::Below);
}

bool IsFolderRow(std::string_view row_id) {
  return core::NavOrder::GroupIdOfRow(row_id).has_value();
}

// The adapter whose lock this thread holds: its notices wait for the release.
thread_local const GroupNavAdapter* t_holding = nullptr;

}  // namespace

// Holds the adapter's lock for one call and marks this thread as the holder, so that
// RaiseGroupsChanged can tell a notice caused by the call itself from one raised on another
// thread. Declare it first in a method, so that it is released after the other locals are gone.
class GroupNavAdapter::HeldCall {
 public:
  explicit HeldCall(const GroupNavAdapter& adapter)
      : adapter_(adapter), lock_(adapter.mu_), outer_(t_holding) {
    // Set only once the lock is held; a thread still waiting for it must not count as the holder.
    t_holding = &adapter;
  }
  ~HeldCall() {
    t_holding = outer_;
    // The order matters here. The pending flag is guarded by mu_, so it is read and cleared before
    // the unlock, and the callback runs after it, because the app may call back into a method that
    // takes the same non-recursive mutex.
    const bool announce = std::exchange(adapter_.groups_changed_pending_, false);
    lock_.unlock();
    if (announce) adapter_.CallGroupsChanged();
  }
  HeldCall(const HeldCall&) = delete;
  HeldCall& operator=(const HeldCall&) = delete;

 private:
  const GroupNavAdapter& adapter_;
  std::unique_lock<std::mutex> lock_;
  const GroupNavAdapter* outer_;
};

GroupNavAdapter::GroupNavAdapter(core::LightManager& lights, core::LightGroupService& groups,
                                 core::ISettingsService& settings, LightHandles& handles)
    : lights_(lights), groups_(groups), settings_(settings), handles_(handles) {
  // Subscribed after the handle tables, so the app that answers re-reads rebuilt group handles.
  groups_subscription_ = groups_.Changed().Subscribe([this] { RaiseGroupsChanged(); });
}

// ---- groups ----

std::int32_t GroupNavAdapter::GroupCount() const {
  return static_cast<std::int32_t>(groups_.Groups()->size());
}

std::string GroupNavAdapter::GroupIdAt(std::int32_t index) const {
  const auto groups = groups_.Groups();
  // The bounds check and the read below use the same groups snapshot, so a group deleted in
  // between cannot make the index invalid. Out of range gives an empty id.
  if (index < 0 || static_cast<std::size_t>(index) >= groups->size()) return {};
  return (*groups)[static_cast<std::size_t>(index)]->Id();
}

std::string GroupNavAdapter::GroupName(std::string_view group_id) const {
  const auto groups_now = groups_.Groups();  // held: a range-for over *Snapshot() would dangle
  for (const auto& group : *groups_now) {
    if (group->Id() == group_id) return group->Name();
  }
  return {};
}

std::int32_t GroupNavAdapter::GroupHandle(std::string_view group_id) const {
  return handles_.GroupHandle(group_id);
}

std::string GroupNavAdapter::GroupOf(std::string_view light_id) const {
  // An empty string stands for a light that is in no group.
  return groups_.GroupOf(std::string(light_id)).value_or(std::string());
}

std::string GroupNavAdapter::GroupCreate(std::string_view name) {
  HeldCall held(*this);
  std::string chosen = core::IsUnicodeBlank(name) ? std::string(kNewGroupName) : std::string(name);
  // The id is copied into the return value before the lock goes, so a notice raised on this thread
  // during the creation reaches the app before the caller has the id.
  return groups_.CreateGroup(std::move(chosen))->Id();
}

void GroupNavAdapter::GroupDelete(std::string_view group_id) {
  HeldCall held(*this);
  const std::string id(group_id);
  if (nav_) {
    nav_->DeleteGroup(id);
  } else {
    groups_.DeleteGroup(id);
  }
  // The cached answer came from a plan over the old groups, so the next NavDropInt(1) has to plan
  // again.
  changes_.reset();
}

void GroupNavAdapter::GroupRename(std::string_view group_id, std::string_view name) {
  HeldCall held(*this);
  groups_.RenameGroup(std::string(group_id), name);
}

void GroupNavAdapter::GroupAddMember(std::string_view group_id, std::string_view light_id) {
  // Held: filing notes the light's folder, moves it and prunes the folder it left.
  HeldCall held(*this);
  core::LightsNav::FileLight(groups_, std::string(light_id), std::string(group_id));
}

void GroupNavAdapter::GroupRemoveMember(std::string_view light_id) {
  HeldCall held(*this);
  const std::string id(light_id);
  if (nav_) {
    nav_->Ungroup(id);
  } else {
    core::LightsNav::UnfileLight(groups_, id);
  }
  changes_.reset();
}

void GroupNavAdapter::SetGroupsChangedCallback(Notify callback) {
  groups_changed_.store(callback, std::memory_order_release);
}

void GroupNavAdapter::RaiseGroupsChanged() const {
  // The marker is per thread, so a notice from a thread that is not inside a call goes out at
  // once. Several notices within one call set the same flag and become a single callback.
  if (t_holding == this) {
    groups_changed_pending_ = true;  // this thread holds mu_
    return;
  }
  CallGroupsChanged();
}

void GroupNavAdapter::CallGroupsChanged() const {
  if (const Notify fn = groups_changed_.load(std::memory_order_acquire)) fn();
}

// ---- navigator ----

std::int32_t GroupNavAdapter::NavLayout(std::string_view order_key,
                                        std::string_view collapsed_folders) {
  HeldCall held(*this);
  // A new layout can change what a drop would do, so the cached answer goes even when the order
  // key stays the same.
  changes_.reset();
  if (order_key.empty()) {
    decision_ = NavDecision::None();
    // The subscription is dropped before the navigator whose event it listens to, here and when
    // the key changes below.
    nav_subscription_.Reset();
    nav_.reset();
    order_key_.clear();
    rows_.clear();
    return 0;
  }
  // The same key keeps the navigator and its subscription, and only the layout is redone with the
  // new collapsed folders.
  if (!nav_ || order_key_ != order_key) {
    nav_subscription_.Reset();
    nav_ = std::make_shared<core::LightsNav>(lights_, groups_, settings_, std::string(order_key));
    order_key_ = std::string(order_key);
    nav_subscription_ = nav_->OrderChanged().Subscribe([this] { RaiseGroupsChanged(); });
  }
  const core::RowIds parts = core::NavOrder::Parse(collapsed_folders);
  const std::set<std::string, std::less<>> collapsed(parts.begin(), parts.end());
  nav_->Layout(collapsed);
  // Every row, hidden members included: the app draws collapsed folders from them.
  rows_ = nav_->Rows();
  return static_cast<std::int32_t>(rows_.size());
}

std::string GroupNavAdapter::NavRowId(std::int32_t index) const {
  HeldCall held(*this);
  if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return {};
  return rows_[static_cast<std::size_t>(index)].RowId();
}

std::int32_t GroupNavAdapter::NavRowKindAt(std::int32_t index) const {
  HeldCall held(*this);
  // Indexes refer to the rows copied by the last NavLayout; -1 means there is no such row.
  if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return -1;
  return static_cast<std::int32_t>(rows_[static_cast<std::size_t>(index)].Kind());
}

std::optional<core::NavDropTarget> GroupNavAdapter::DecideLocked(std::string_view dragged,
                                                                 std::int32_t zone,
                                                                 std::string_view over,
                                                                 std::int32_t band) const {
  // The caller must already hold mu_, since nav_ is read here. A missing navigator or an undefined
  // number ends the decision before any cast.
  if (!nav_ || !IsZone(zone) || !IsBand(band)) return std::nullopt;
  const std::optional<std::string> over_row =
      over.empty() ? std::nullopt : std::optional<std::string>(over);
  // Decides over the visible rows, not rows_, which also holds the hidden members of collapsed
  // folders.
  return core::NavDrop::Decide(nav_->VisibleRows(), dragged, static_cast<core::NavDropZone>(zone),
                               over_row, static_cast<core::NavDropBand>(band));
}

std::int32_t GroupNavAdapter::NavDropDecide(std::string_view dragged, std::int32_t zone,
                                            std::string_view over, std::int32_t band) {
  HeldCall held(*this);
  // Cleared before deciding, so that a refused drop leaves the readers no answer from the previous
  // one.
  decision_ = NavDecision::None();
  changes_.reset();
  const std::optional<core::NavDropTarget> target = DecideLocked(dragged, zone, over, band);
  if (!target) return 0;
  const core::NavRows& rows = nav_->VisibleRows();
  const core::NavDropMark mark = core::NavDrop::MarkOf(rows, *target);

  std::string landing;
  // Landing is the group that would receive the dragged light. Moving a light into folder "g1"
  // gives "g1", while a move without a folder, or of a folder row, gives an empty string. Dropping
  // onto another light gives that light's present group, or an empty string if it has none.
  if (target->Outcome == core::NavDropOutcome::Move && !IsFolderRow(dragged)) {
    landing = target->Folder.value_or(std::string());
  } else if (target->Outcome == core::NavDropOutcome::GroupWith && target->OntoLightId) {
    landing = groups_.GroupOf(*target->OntoLightId).value_or(std::string());
  }

  NavDecision next;
  next.Highlight = target->Highlight.value_or(std::string());
  next.Mark = mark.Shown ? mark.RowId.value_or(std::string()) : std::string();
  next.Landing = std::move(landing);
  next.Dragged = std::string(dragged);
  next.Hint = static_cast<std::int32_t>(core::NavDrop::HintOf(rows, dragged, *target));
  next.MarkBelow = mark.Shown && mark.Below;
  next.Valid = true;
  next.Target = *target;
  // The decision is built aside and stored whole, so an exception on the way leaves the cleared
  // one in place.
  decision_ = std::move(next);
  return decision_.Hint;
}

std::string GroupNavAdapter::NavDropString(std::int32_t field) const {
  HeldCall held(*this);
  switch (field) {
    case 0:
      return decision_.Highlight;
    case 1:
      return decision_.Mark;
    case 2:
      return decision_.Landing;
    default:
      return {};
  }
}

std::int32_t GroupNavAdapter::NavDropInt(std::int32_t field) {
  HeldCall held(*this);
  switch (field) {
    case 0:
      return decision_.MarkBelow ? 1 : 0;
    case 1:
      // Planning walks the rows and the groups: once per decision, however often the app asks.
      if (!changes_) {
        // An unset changes_ means not yet planned, which differs from a stored false. Without a
        // navigator or a valid decision, false is stored and Plan is not called.
        changes_ = nav_ && decision_.Valid &&
                   !nav_->Plan(nav_->VisibleRows(), decision_.Dragged, decision_.Target).IsEmpty();
      }
      return *changes_ ? 1 : 0;
    default:
      return 0;
  }
}

std::optional<std::string> GroupNavAdapter::NavDropPerform(std::string_view dragged,
                                                           std::int32_t zone, std::string_view over,
                                                           std::int32_t band) {
  HeldCall held(*this);
  const std::optional<core::NavDropTarget> target = DecideLocked(dragged, zone, over, band);
  // DecideLocked gives a target only when nav_ is set, so the call below needs no check of its
  // own.
  if (!target) return std::nullopt;
  const core::LightsNav::DropResult result = nav_->Apply(std::string(dragged), *target);
  changes_.reset();
  if (!result.Done) return std::nullopt;
  return result.CreatedGroupId.value_or(std::string());
}

std::string GroupNavAdapter::NavGroupLights(std::string_view comma_separated_light_ids) {
  HeldCall held(*this);
  if (!nav_) return {};
  return nav_->GroupLights(core::NavOrder::Parse(comma_separated_light_ids))
      .value_or(std::string());
}

}  // namespace lumora::capi
