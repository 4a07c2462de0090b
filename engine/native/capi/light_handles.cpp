/*
 * Gives lights and groups integer handles and carries reads, writes and change notices between
 * those handles and the controllers behind them. A handle is a position in the light table, or one
 * in the group table with kGroupBit added, so a rebuild can make it name something else. Calls
 * fetch a shared entry under the table lock and work on it after the lock is released. Changes
 * come back through the entry's subscriptions, are compared with the state it last held and are
 * posted as property keys. Attach fills the tables and subscribes, and needs the shared ownership
 * that Create sets up.
 */
#include "engine/native/capi/light_handles.h"

#include <atomic>
#include <cstring>
#include <new>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log/spin_lock.h"
#include "engine/core/model/argument_error.h"
#include "engine/native/capi/light_apply.h"

namespace lumora::capi {

using core::ILightController;
using core::LightControlState;
using core::LightIntent;

// One row of a table. Calls and applies in flight hold it through shared pointers, so it can
// outlive its row; its handle then reads -1.
struct LightHandles::Entry {
  // What the fan-out of every change reads comes first, beside the shared block in front of it,
  // and the entry starts a cache line: a member of a group write reads two lines of it.

  // Its handle while it is in the tables, else -1; written under the tables' lock, so that the
  // fan-out may read it without taking that lock.
  std::atomic<std::int32_t> handle{-1};
  // Guards `held`, the last state the fan-out saw: fan-outs of one controller may run on
  // several threads at once, each for a few dozen nanoseconds.
  core::SpinLock state_lock;
  // The light's own controller when its shared reading is all that a change can move (a light
  // without a screen): read instead of a whole state. Alive with `controller`.
  const core::LightController* share = nullptr;
  // The baseline for the next comparison: Take answers what differs from it.
  HeldState held;
  std::shared_ptr<ILightController> controller;

  std::shared_ptr<core::ILight> light;                    // null for a group
  std::shared_ptr<core::LightViewModel> light_view;       // for a light
  std::shared_ptr<core::LightGroupViewModel> group_view;  // for a group
  core::Subscription subscription;
  core::Subscription view_subscription;

  // The one view this entry has, as its common base. The address also serves as the key of
  // view_model_handles_.
  const core::UiBoundViewModel* View() const {
    return light_view ? static_cast<const core::UiBoundViewModel*>(light_view.get())
                      : group_view.get();
  }
  void Unsubscribe() {
    subscription.Reset();
    view_subscription.Reset();
  }

  // Reads the controller's state and answers the fields in which it differs from the one held.
  StateFields Exchange() {
    // Either reading is taken before the lock, so the spin lock is held for the comparison alone
    // and not while a controller is asked for its state.
    if (share != nullptr) {
      const core::LightController::ShareReading next = share->ReadShare();
      std::lock_guard lock(state_lock);
      return PropertyKeys::Take(held, next);
    }
    const LightControlState next = controller->State();
    std::lock_guard lock(state_lock);
    return PropertyKeys::Take(held, next);
  }
  // Makes `next` the baseline and drops the differences. Callers announce their keys themselves,
  // and a later state notice then finds nothing left to repeat for these fields.
  void Store(const LightControlState& next) {
    std::lock_guard lock(state_lock);
    PropertyKeys::Take(held, next);
  }
};

namespace {

// Entries are made on a cache line of their own, shared block first, so that what the fan-out
// reads spans as few lines as it can.
template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  LineAligned() = default;
  // allocate_shared rebinds the allocator to its own node type, which needs this conversion.
  template <class U>
  LineAligned(const LineAligned<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  // Memory from an aligned operator new has to go back through the delete that takes the same
  // alignment.
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kLine); }
  // The allocator has no state, so any instance may free what another one allocated.
  friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
};

}  // namespace

LightHandles::EntryPtr LightHandles::MakeEntry() {
  return std::allocate_shared<Entry>(LineAligned<Entry>());
}

namespace {

// A handle that names nothing reads as these.
constexpr std::int32_t kNoInt = 0;
constexpr double kNoDouble = 0.0;

// The view properties that some key follows, in table order.
std::span<const std::string_view> KeyedViewProperties() {
  // Built on the first call and never changed afterwards, so the span handed out stays valid.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const PropertyKey& k : PropertyKeys::All()) {
      if (!k.view_property.empty()) out.push_back(k.view_property);
    }
    return out;
  }();
  return names;
}

// A property name against a word of known length: one comparison of a few bytes, not a call.
template <std::size_t N>
bool Is(const std::string& property, const char (&word)[N]) {
  // N counts the terminating zero: for "State" it is 6, so five bytes are compared. The size is
  // tested first, which keeps memcmp inside the property's own characters.
  return property.size() == N - 1 && std::memcmp(property.data(), word, N - 1) == 0;
}

// Answers a copy, or nothing for an index out of range. The tones are asked for anew on each call,
// so an index that was good earlier may have run out when the capabilities changed.
std::optional<core::ToneOption> ToneAt(const ILightController& controller, std::int32_t index) {
  if (index < 0) return std::nullopt;
  const auto tones = controller.Capabilities().Tones();
  if (static_cast<std::size_t>(index) >= tones.size()) return std::nullopt;
  return tones[static_cast<std::size_t>(index)];
}

}  // namespace

// The object has to be owned by a shared pointer from the start, because its subscriptions and
// applies reach it through weak_from_this. The services tested here are used later without another
// check.
std::shared_ptr<LightHandles> LightHandles::Create(Services services) {
  if (services.lights == nullptr) throw core::ArgumentNullError("lights");
  if (services.groups == nullptr) throw core::ArgumentNullError("groups");
  if (services.callbacks == nullptr) throw core::ArgumentNullError("callbacks");
  if (services.tasks == nullptr) throw core::ArgumentNullError("tasks");
  return std::shared_ptr<LightHandles>(new LightHandles(std::move(services)));
}

LightHandles::LightHandles(Services services) : services_(std::move(services)) {}

// The entries are unsubscribed explicitly because an apply in flight may keep one alive after the
// tables are gone.
LightHandles::~LightHandles() {
  lights_subscription_.Reset();
  groups_subscription_.Reset();
  for (const auto& e : lights_) e->Unsubscribe();
  for (const auto& e : groups_) e->Unsubscribe();
}

// The first fill is silent, as only later changes of the list are news to the app. The
// subscriptions hold weak pointers, so the services do not keep this object alive and a late
// notice does nothing.
void LightHandles::Attach() {
  std::weak_ptr<LightHandles> weak = weak_from_this();
  Rebuild(false);
  lights_subscription_ =
      services_.lights->LightsChanged().Subscribe([weak](const core::LightListChange& change) {
        // The snapshot already holds the whole batch: one rebuild and one callback for it.
        if (!change.batch_end) return;
        if (auto self = weak.lock()) self->Rebuild(true);
      });
  RebuildGroups();
  groups_subscription_ = services_.groups->Changed().Subscribe([weak] {
    if (auto self = weak.lock()) self->RebuildGroups();
  });
}

LightHandles::EntryPtr LightHandles::NewLightEntry(const std::shared_ptr<core::ILight>& light) {
  auto entry = MakeEntry();
  entry->light = light;
  auto controller = services_.groups->ControllerFor(light);
  entry->controller = controller;
  // `share` is set only for a light's own controller whose light has no screen. In the other cases
  // it stays null and Exchange compares the whole state.
  const auto* own = dynamic_cast<const core::LightController*>(controller.get());
  if (own != nullptr && dynamic_cast<const core::IScreenLight*>(own->Light().get()) == nullptr) {
    entry->share = own;
  }
  entry->light_view = std::make_shared<core::LightViewModel>(light, services_.names, controller,
                                                             services_.executor);
  Subscribe(entry);
  return entry;
}

// `light` stays null for a group, which is what makes Remove ignore its handle.
LightHandles::EntryPtr LightHandles::NewGroupEntry(
    const std::shared_ptr<core::LightGroupController>& group) {
  auto entry = MakeEntry();
  entry->controller = group;
  entry->group_view =
      std::make_shared<core::LightGroupViewModel>(group, services_.groups, services_.executor);
  Subscribe(entry);
  return entry;
}

void LightHandles::Subscribe(const EntryPtr& entry) {
  // The baseline is set before the subscription exists, so the first notice is compared with a
  // real state and not with an empty one.
  PropertyKeys::Take(entry->held, entry->controller->State());
  std::weak_ptr<LightHandles> weak = weak_from_this();
  const ILightController* controller = entry->controller.get();
  // The entry owns this subscription, so the handler holds it weakly; a shared pointer here would
  // form a cycle and keep the entry alive. The raw controller pointer is only a key for the
  // look-up and is never dereferenced.
  entry->subscription = entry->controller->PropertyChanged().Subscribe(
      [weak, controller, subscribed = std::weak_ptr<Entry>(entry)](const std::string& name) {
        if (auto self = weak.lock()) self->OnControllerPropertyChanged(controller, subscribed, name);
      });
  const core::UiBoundViewModel* view = entry->View();
  core::UiBoundViewModel& view_model = entry->light_view
                                           ? static_cast<core::UiBoundViewModel&>(*entry->light_view)
                                           : *entry->group_view;
  // Most of a view's changes follow no key (a light's "Brightness"): the view does not raise
  // them for the tables.
  entry->view_subscription =
      view_model.FollowProperties(KeyedViewProperties(), [weak, view](const std::string& name) {
        if (auto self = weak.lock()) self->OnViewModelPropertyChanged(view, name);
      });
}

// Makes a new entry for each light of the snapshot, also for lights that stayed. Handles follow
// the positions: if the light at 0 goes, the one at 1 is reached through 0 from then on.
void LightHandles::Rebuild(bool notify) {
  {
    // Held from the snapshot to the swap, so that of two rebuilds at once the one with the older
    // list cannot finish last. The entries are made before mu_ is taken, which leaves readers free
    // meanwhile.
    std::lock_guard rebuild(rebuild_mu_);
    const auto snapshot = services_.lights->Snapshot();
    std::vector<EntryPtr> next;
    next.reserve(snapshot->size());
    for (const auto& light : *snapshot) {
      next.push_back(NewLightEntry(light));
    }
    std::vector<EntryPtr> old;
    {
      // The swap, the cleared handles and the new index belong under one lock: a reader must not
      // find a handle in the maps that leads into the other list.
      std::lock_guard lock(mu_);
      old.swap(lights_);
      for (const auto& e : old) e->handle.store(-1, std::memory_order_release);
      lights_ = std::move(next);
      ReindexLocked();
    }
    // An apply in flight may still hold an old entry: cut its subscription now so that one
    // controller change is not announced twice.
    for (const auto& e : old) e->Unsubscribe();
  }
  // Posted after the locks are released and the new table is in place, so an app that reads in
  // answer to it finds the new handles.
  if (notify) services_.callbacks->PostLightsChanged();
}

// Unlike the light table, this one keeps the entry of a group whose controller is still the same,
// with its view, held state and subscriptions. Only new or replaced groups get new entries.
void LightHandles::RebuildGroups() {
  std::lock_guard rebuild(group_rebuild_mu_);
  const auto groups = services_.groups->Groups();
  std::map<std::string, EntryPtr, std::less<>> cache;
  {
    std::lock_guard lock(mu_);
    // A copy, so that the entries can be matched and made without holding the table lock.
    cache = group_cache_;
  }
  std::vector<EntryPtr> next;
  std::map<std::string, EntryPtr, std::less<>> next_cache;
  for (const auto& group : *groups) {
    std::string id = group->Id();
    auto it = cache.find(id);
    // A group deleted and made again under the same id has a new controller: a new entry.
    EntryPtr entry =
        it != cache.end() && it->second->controller == group ? it->second : NewGroupEntry(group);
    next.push_back(entry);
    next_cache.emplace(std::move(id), std::move(entry));
  }
  {
    std::lock_guard lock(mu_);
    // Those kept get their handle back below, under the same lock.
    for (const auto& e : groups_) e->handle.store(-1, std::memory_order_release);
    groups_ = std::move(next);
    // Copied and not moved, because the loop below still compares against it.
    group_cache_ = next_cache;
    ReindexLocked();
  }
  // Only entries that were dropped or replaced lose their subscriptions; a kept one is the same
  // object in both maps and has to go on announcing.
  for (const auto& [id, entry] : cache) {
    auto kept = next_cache.find(id);
    if (kept == next_cache.end() || kept->second != entry) entry->Unsubscribe();
  }
}

// The caller holds mu_. Both tables are gone through even if just one changed, because the maps
// they share are cleared first.
void LightHandles::ReindexLocked() {
  controller_handles_.clear();
  view_model_handles_.clear();
  for (std::size_t i = 0; i < lights_.size(); ++i) {
    const auto handle = static_cast<std::int32_t>(i);
    lights_[i]->handle.store(handle, std::memory_order_release);
    controller_handles_[lights_[i]->controller.get()] = handle;
    view_model_handles_[lights_[i]->View()] = handle;
  }
  for (std::size_t j = 0; j < groups_.size(); ++j) {
    // The group at position 2 gets 2 | kGroupBit. The bit has to lie below the sign bit, since
    // negative handles are refused.
    const auto handle = static_cast<std::int32_t>(j) | kGroupBit;
    groups_[j]->handle.store(handle, std::memory_order_release);
    controller_handles_[groups_[j]->controller.get()] = handle;
    view_model_handles_[groups_[j]->View()] = handle;
  }
}

// Counts lights only; groups are reached through GroupHandle.
std::int32_t LightHandles::Count() const {
  std::lock_guard lock(mu_);
  return static_cast<std::int32_t>(lights_.size());
}

std::shared_ptr<core::ILightController> LightHandles::ControllerAt(std::int32_t handle) const {
  const EntryPtr entry = Get(handle);
  return entry ? entry->controller : nullptr;
}

// The shared pointer keeps the entry usable after the lock is released, even if a rebuild drops it
// from the table meanwhile.
LightHandles::EntryPtr LightHandles::Get(std::int32_t handle) const {
  std::lock_guard lock(mu_);
  return GetLocked(handle);
}

// The caller holds mu_. With kGroupBit set, the remaining bits index the groups, else the lights:
// 2 | kGroupBit is the third group. A negative handle or one past the end of its table answers
// null.
LightHandles::EntryPtr LightHandles::GetLocked(std::int32_t handle) const {
  if (handle < 0) return nullptr;
  const bool group = (handle & kGroupBit) != 0;
  const auto index = static_cast<std::size_t>(handle & ~kGroupBit);
  const auto& list = group ? groups_ : lights_;
  return index < list.size() ? list[index] : nullptr;
}

// The handle and the entry are taken under one lock, so they belong together. When the answer is
// -1, `*entry` is left as it was.
std::int32_t LightHandles::HandleOf(const ILightController* controller, EntryPtr* entry) const {
  std::lock_guard lock(mu_);
  auto it = controller_handles_.find(controller);
  if (it == controller_handles_.end()) return -1;
  EntryPtr found = GetLocked(it->second);
  if (!found) return -1;
  if (entry != nullptr) *entry = std::move(found);
  return it->second;
}

// In table order, so the controller at position i is the one behind light handle i; groups are
// left out.
std::vector<std::shared_ptr<ILightController>> LightHandles::Controllers() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<ILightController>> out;
  out.reserve(lights_.size());
  for (const auto& e : lights_) out.push_back(e->controller);
  return out;
}

std::int32_t LightHandles::GroupHandle(std::string_view group_id) const {
  std::lock_guard lock(mu_);
  for (std::size_t j = 0; j < groups_.size(); ++j) {
    if (groups_[j]->controller->Id() == group_id) return static_cast<std::int32_t>(j) | kGroupBit;
  }
  return -1;
}

// ---- reads and writes, through the table ----

class LightHandles::Writer final : public PropertyWriter {
 public:
  // Made for a single write. The source is built once here and read by the key's write function
  // through Source.
  Writer(LightHandles& handles, std::int32_t handle, const EntryPtr& entry)
      : handles_(handles), handle_(handle), entry_(entry), source_(handles.SourceOf(*entry)) {}
  const PropertySource& Source() const override { return source_; }
  void Apply(LightIntent intent) override { handles_.Apply(handle_, entry_, std::move(intent)); }
  void ApplyHueSaturation(util::Color colour) override {
    handles_.ApplyHueSaturation(handle_, entry_, colour);
  }
  // Power goes through the view model and not through an intent of this class.
  void SetPowerState(bool on) override {
    if (entry_->light_view) {
      entry_->light_view->SetIsOn(on);
    } else {
      entry_->group_view->SetIsOn(on);
    }
  }

 private:
  LightHandles& handles_;
  const std::int32_t handle_;
  // Refers to the caller's own pointer, so a writer must not outlive the call that made it.
  const EntryPtr& entry_;
  const PropertySource source_;
};

// The light and the views are passed as plain pointers into the entry, so the caller has to hold
// the entry while it uses the source.
PropertySource LightHandles::SourceOf(const Entry& entry) {
  return PropertySource{.light = entry.light.get(),
                        .controller = entry.controller,
                        .light_view = entry.light_view.get(),
                        .group_view = entry.group_view.get(),
                        .hue_saturation = hue_saturation_};
}

// An unknown handle or key, or a key with no string reader, answers an empty string. An answer
// without a value can therefore come only from the key's own reader.
std::optional<std::string> LightHandles::GetString(std::int32_t handle, std::int32_t key) {
  const EntryPtr e = Get(handle);
  const PropertyKey* k = PropertyKeys::Find(key);
  if (!e || k == nullptr || k->read_string == nullptr) return std::string();
  return k->read_string(SourceOf(*e));
}

// Values are not converted between types: a key without an integer reader answers 0, just as an
// unknown handle does. The other numeric getters work the same way.
std::int32_t LightHandles::GetInt(std::int32_t handle, std::int32_t key) {
  const EntryPtr e = Get(handle);
  const PropertyKey* k = PropertyKeys::Find(key);
  if (!e || k == nullptr || k->read_int == nullptr) return kNoInt;
  return k->read_int(SourceOf(*e));
}

double LightHandles::GetDouble(std::int32_t handle, std::int32_t key) {
  const EntryPtr e = Get(handle);
  const PropertyKey* k = PropertyKeys::Find(key);
  if (!e || k == nullptr || k->read_double == nullptr) return kNoDouble;
  return k->read_double(SourceOf(*e));
}

std::uint32_t LightHandles::GetColor(std::int32_t handle, std::int32_t key) {
  const EntryPtr e = Get(handle);
  const PropertyKey* k = PropertyKeys::Find(key);
  if (!e || k == nullptr || k->read_color == nullptr) return 0;
  return k->read_color(SourceOf(*e));
}

// The key is checked before the handle, so a key that cannot be written costs no table lock. `e`
// lives until the write returns, which the writer's reference to it needs. The other setters
// follow the same order.
void LightHandles::SetInt(std::int32_t handle, std::int32_t key, std::int32_t value) {
  const PropertyKey* k = PropertyKeys::Find(key);
  if (k == nullptr || k->write_int == nullptr) return;
  if (const EntryPtr e = Get(handle)) {
    Writer writer(*this, handle, e);
    k->write_int(writer, value);
  }
}

void LightHandles::SetDouble(std::int32_t handle, std::int32_t key, double value) {
  const PropertyKey* k = PropertyKeys::Find(key);
  if (k == nullptr || k->write_double == nullptr) return;
  if (const EntryPtr e = Get(handle)) {
    Writer writer(*this, handle, e);
    k->write_double(writer, value);
  }
}

void LightHandles::SetColor(std::int32_t handle, std::int32_t key, std::uint32_t argb) {
  const PropertyKey* k = PropertyKeys::Find(key);
  if (k == nullptr || k->write_color == nullptr) return;
  if (const EntryPtr e = Get(handle)) {
    Writer writer(*this, handle, e);
    k->write_color(writer, argb);
  }
}

void LightHandles::SetString(std::int32_t handle, std::int32_t key, std::string_view value) {
  const PropertyKey* k = PropertyKeys::Find(key);
  if (k == nullptr || k->write_string == nullptr) return;
  if (const EntryPtr e = Get(handle)) {
    Writer writer(*this, handle, e);
    k->write_string(writer, value);
  }
}

// Choosing a tone also turns the light on. With power and mode in the intent, the apply does not
// count as continuous.
void LightHandles::SelectTone(std::int32_t handle, std::string_view tone_id) {
  const EntryPtr e = Get(handle);
  if (!e) return;
  LightIntent intent;
  intent.Power = true;
  intent.Mode = std::string(tone_id);
  Apply(handle, e, std::move(intent));
}

// A light is renamed through its view model, a group through the group service under its id.
void LightHandles::Rename(std::int32_t handle, std::string_view name) {
  const EntryPtr e = Get(handle);
  if (!e) return;
  if (e->light_view) {
    e->light_view->Rename(name);
  } else {
    services_.groups->RenameGroup(e->controller->Id(), name);
  }
}

// Does nothing for a group, for a light the user may not remove or when no remove function was
// given. The table is left alone here; it changes when the light list reports the removal.
void LightHandles::Remove(std::int32_t handle) {
  const EntryPtr e = Get(handle);
  if (!e || !e->light || !e->light->IsUserRemovable() || !services_.remove) return;
  services_.remove(e->light->Id());
}

namespace {

// Wraps a plain function as a task. It is a parameter taken by value, so the coroutine frame keeps
// it alive until it has run.
core::Task<void> RunAsync(std::function<void()> work) {
  work();
  co_return;
}

}  // namespace

// The work joins the same task scope and executor as the fired applies, under the name `what`.
void LightHandles::AfterFiredApplies(std::function<void()> work, std::string what) {
  services_.tasks->Start(services_.executor, RunAsync(std::move(work)), std::move(what));
}

void LightHandles::Apply(std::int32_t, const EntryPtr& entry, LightIntent&& intent) {
  // The result needs only which fields were asked for, not a second copy of the intent.
  const StateFields asked = PropertyKeys::Asked(intent);
  // The handler holds this object weakly and the controller only as a look-up key. A weak pointer,
  // a pointer and the field set stay inside ResultHandler without an allocation as long as they
  // fit in four words.
  LightApply::Fire(*services_.tasks, services_.executor, entry->controller, std::move(intent),
                   [weak = weak_from_this(), controller = entry->controller.get(),
                    asked](const core::ApplyResult& result) {
                     if (auto self = weak.lock()) self->OnApplied(controller, asked, result);
                   });
}

void LightHandles::ApplyHueSaturation(std::int32_t handle, const EntryPtr& entry,
                                      util::Color colour) {
  LightIntent intent;
  intent.Colour = colour;
  // A different colour changes the state, so the ordinary path announces it. An equal one changes
  // no field although hue and saturation may have moved: at saturation 0, hue 10 and hue 200 give
  // the same grey.
  if (colour != entry->controller->State().Colour) {
    Apply(handle, entry, std::move(intent));
    return;
  }
  // Same colour: the app still has to re-read hue and saturation once the apply is through.
  std::weak_ptr<LightHandles> weak = weak_from_this();
  const ILightController* controller = entry->controller.get();
  LightApply::Fire(*services_.tasks, services_.executor, entry->controller, std::move(intent),
                   [weak, controller](const core::ApplyResult&) {
                     auto self = weak.lock();
                     if (!self) return;
                     // Looked up when the apply is through and not captured before it, because a
                     // rebuild in between may have moved the light or removed it.
                     const std::int32_t now = self->HandleOf(controller, nullptr);
                     if (now < 0) return;
                     self->services_.callbacks->PostChanges(now, {prop::kHue, prop::kSaturation});
                   });
}

// Matters only when the light adjusted what was asked. The fields asked for are then announced
// even if the state did not move, since the app may still show the value it requested.
void LightHandles::OnApplied(const ILightController* controller, StateFields asked,
                             const core::ApplyResult& result) {
  if (result.Adjustments.empty()) return;
  const CallbackSlots& callbacks = *services_.callbacks;
  if (!callbacks.HasChange()) return;
  EntryPtr entry;
  const std::int32_t handle = HandleOf(controller, &entry);
  if (handle < 0) return;
  // The resulting state becomes the baseline before the keys are posted, so that a state notice
  // after it does not announce the same difference again.
  entry->Store(result.State);
  PropertyKeys::KeyBuffer keys;
  callbacks.PostChanges(handle,
                        PropertyKeys::AnnouncedInto(keys, announce::kAdjustedApply, asked));
}

// Turns a controller's notice into property keys. Without a change listener it returns before the
// state is exchanged, so the baseline stays put and the next notice that is heard covers
// everything since.
void LightHandles::OnControllerPropertyChanged(const ILightController* controller,
                                               const std::weak_ptr<Entry>& subscribed,
                                               const std::string& property) {
  const CallbackSlots& callbacks = *services_.callbacks;
  if (!callbacks.HasChange()) return;
  // The entry still in its place answers without a look-up or the tables' lock (every member
  // of a group write); one replaced by a rebuild meanwhile is looked up by its controller.
  EntryPtr entry = subscribed.lock();
  std::int32_t handle = entry ? entry->handle.load(std::memory_order_acquire) : -1;
  if (handle < 0) {
    // The replaced entry is let go so that the exchange below updates the baseline of the entry
    // now in the table.
    entry.reset();
    handle = HandleOf(controller, &entry);
  }
  if (handle < 0) return;
  // Declared outside the branches because the keys are built in it and must last until they are
  // posted.
  PropertyKeys::KeyBuffer buffer;
  std::span<const std::int32_t> keys;
  if (Is(property, "Capabilities")) {
    keys = PropertyKeys::AnnouncedInto(buffer, announce::kCapabilities);
  } else if (property.empty() || Is(property, "State")) {
    // An empty name stands for a change of the whole state. If the brightness alone went from 40
    // to 60, Exchange answers that one field and only its keys are asked for.
    keys = PropertyKeys::AnnouncedInto(buffer, announce::kStateChange, entry->Exchange());
  }
  callbacks.PostChanges(handle, keys);
}

void LightHandles::OnViewModelPropertyChanged(const core::UiBoundViewModel* view_model,
                                              const std::string& property) {
  const CallbackSlots& callbacks = *services_.callbacks;
  if (!callbacks.HasChange()) return;
  // Properties without a key are dropped before the lock is taken.
  const std::optional<std::int32_t> key = PropertyKeys::ForViewProperty(property);
  if (!key) return;
  std::int32_t handle = -1;
  {
    std::lock_guard lock(mu_);
    auto it = view_model_handles_.find(view_model);
    if (it == view_model_handles_.end()) return;
    // Only the number is taken out of the map, so the lock is released before the callback is
    // posted.
    handle = it->second;
  }
  callbacks.PostChanges(handle, {*key});
}

// Announces the output keys of the light or group with this id. Lights are searched first and the
// search ends at the first match, so a light wins over a group of the same id.
void LightHandles::NotifyOutputProps(std::string_view light_id) {
  const CallbackSlots& callbacks = *services_.callbacks;
  if (!callbacks.HasChange()) return;
  EntryPtr entry;
  std::int32_t handle = -1;
  {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < lights_.size() && !entry; ++i) {
      if (lights_[i]->controller->Id() == light_id) {
        entry = lights_[i];
        handle = static_cast<std::int32_t>(i);
      }
    }
    for (std::size_t j = 0; j < groups_.size() && !entry; ++j) {
      if (groups_[j]->controller->Id() == light_id) {
        entry = groups_[j];
        handle = static_cast<std::int32_t>(j) | kGroupBit;
      }
    }
  }
  if (!entry) return;
  // Read outside the table lock and stored as the baseline; the keys below are announced whether
  // or not the state differs.
  entry->Store(entry->controller->State());
  PropertyKeys::KeyBuffer keys;
  callbacks.PostChanges(handle, PropertyKeys::AnnouncedInto(keys, announce::kOutput));
}

// ---- tones ----

std::int32_t LightHandles::ToneCount(std::int32_t handle) {
  // The tone functions below take indexes from 0 up to this count; an unknown handle has none.
  const EntryPtr e = Get(handle);
  return e ? static_cast<std::int32_t>(e->controller->Capabilities().Tones().size()) : 0;
}

// An unknown handle and an index out of range look alike to the caller: both give an empty id. The
// label below follows the same rule.
std::string LightHandles::ToneIdAt(std::int32_t handle, std::int32_t index) {
  const EntryPtr e = Get(handle);
  if (!e) return {};
  auto tone = ToneAt(*e->controller, index);
  return tone ? tone->Id : std::string();
}

std::string LightHandles::ToneLabelAt(std::int32_t handle, std::int32_t index) {
  const EntryPtr e = Get(handle);
  if (!e) return {};
  auto tone = ToneAt(*e->controller, index);
  return tone ? tone->Label : std::string();
}

std::int32_t LightHandles::ToneControlAt(std::int32_t handle, std::int32_t index) {
  const EntryPtr e = Get(handle);
  if (!e) return 0;
  auto tone = ToneAt(*e->controller, index);
  if (!tone) return 0;
  // The numbers are what the app sees: 1 for hue, 2 for RGBW and 0 for the other controls. A
  // missing tone is 0 as well, so 0 does not prove that the tone exists.
  switch (tone->Control) {
    case core::ToneControl::Hue:
      return 1;
    case core::ToneControl::Rgbw:
      return 2;
    default:
      return 0;
  }
}

// A tone that cannot be found counts as accurate, so false is answered only for a tone that exists
// and says so itself.
bool LightHandles::ToneAccurateAt(std::int32_t handle, std::int32_t index) {
  const EntryPtr e = Get(handle);
  if (!e) return true;
  auto tone = ToneAt(*e->controller, index);
  return tone ? tone->ColourAccurate : true;
}

}  // namespace lumora::capi
