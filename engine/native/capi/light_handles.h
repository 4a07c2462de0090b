// The app's view of lights and groups: integer handles over the light list and the group
// service, properties read and written by numeric key through the one table of property keys,
// and the fan-out that turns controller and view-model changes into change callbacks (handle,
// key).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/hue_saturation.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/i_light_name_service.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_group_view_model.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_view_model.h"
#include "engine/native/capi/callback_slots.h"
#include "engine/native/capi/property_keys.h"

namespace lumora::capi {

class LightHandles : public std::enable_shared_from_this<LightHandles> {
 public:
  static constexpr std::int32_t kGroupBit = 0x40000000;

  struct Services {
    core::LightManager* lights = nullptr;
    core::LightGroupService* groups = nullptr;
    std::shared_ptr<core::ILightNameService> names;  // may be null: no custom names
    CallbackSlots* callbacks = nullptr;
    core::Executor executor;           // where fire-and-forget applies run
    core::TaskScope* tasks = nullptr;  // the applies' owner; it outlives the tables
    // Starts removing a light by id without waiting; may be empty.
    std::function<void(const std::string& light_id)> remove;
  };

  // Null lights, groups, callbacks or tasks are argument errors.
  static std::shared_ptr<LightHandles> Create(Services services);
  ~LightHandles();
  LightHandles(const LightHandles&) = delete;
  LightHandles& operator=(const LightHandles&) = delete;

  // Builds the light and group handles without notification and follows the light list (each
  // change rebuilds the lights and calls lights-changed) and the group service from then on.
  void Attach();
  void Rebuild(bool notify);
  void RebuildGroups();

  std::int32_t Count() const;

  // Absent only for key 29 of a light that has no current tone.
  std::optional<std::string> GetString(std::int32_t handle, std::int32_t key);
  std::int32_t GetInt(std::int32_t handle, std::int32_t key);
  double GetDouble(std::int32_t handle, std::int32_t key);
  std::uint32_t GetColor(std::int32_t handle, std::int32_t key);
  void SetInt(std::int32_t handle, std::int32_t key, std::int32_t value);
  void SetDouble(std::int32_t handle, std::int32_t key, double value);
  void SetColor(std::int32_t handle, std::int32_t key, std::uint32_t argb);
  void SetString(std::int32_t handle, std::int32_t key, std::string_view value);
  // Switches the light or group on with that tone.
  void SelectTone(std::int32_t handle, std::string_view tone_id);
  // A light's custom name (ignored for mock lights) or a group's name.
  void Rename(std::int32_t handle, std::string_view name);
  // Starts removing a user-removable light; the light list's change then moves the handles.
  void Remove(std::int32_t handle);

  std::int32_t ToneCount(std::int32_t handle);
  std::string ToneIdAt(std::int32_t handle, std::int32_t index);
  std::string ToneLabelAt(std::int32_t handle, std::int32_t index);
  std::int32_t ToneControlAt(std::int32_t handle, std::int32_t index);
  bool ToneAccurateAt(std::int32_t handle, std::int32_t index);

  // After a preset or scene was applied to the light or group with that id: announces its output
  // keys (20, 22, 29, 26, 28, 27, 43, 41) for the first handle whose controller has the id.
  void NotifyOutputProps(std::string_view light_id);

  // The controller behind a light or group handle; null for a handle that names nothing.
  std::shared_ptr<core::ILightController> ControllerAt(std::int32_t handle) const;
  // The controllers of all light handles, in handle order.
  std::vector<std::shared_ptr<core::ILightController>> Controllers() const;
  // The handle of the first group entry with that group id (bit 30 set), or -1.
  std::int32_t GroupHandle(std::string_view group_id) const;
  // Runs `work` on the applies' strand after every apply fired before it has started there, so
  // that what it reads of the lights holds the app's own writes. A failure is reported with
  // `what`; it does not start once the applies' owner began its disposal.
  void AfterFiredApplies(std::function<void()> work, std::string what);
  // The hue and saturation last sent per controller; scene-draft rows share it.
  core::HueSaturation& HueMemory() { return hue_saturation_; }

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;
  class Writer;

  explicit LightHandles(Services services);

  static EntryPtr MakeEntry();
  EntryPtr Get(std::int32_t handle) const;
  PropertySource SourceOf(const Entry& entry);
  EntryPtr GetLocked(std::int32_t handle) const;
  void ReindexLocked();
  EntryPtr NewLightEntry(const std::shared_ptr<core::ILight>& light);
  EntryPtr NewGroupEntry(const std::shared_ptr<core::LightGroupController>& group);
  void Subscribe(const EntryPtr& entry);

  void Apply(std::int32_t handle, const EntryPtr& entry, core::LightIntent&& intent);
  void ApplyHueSaturation(std::int32_t handle, const EntryPtr& entry, util::Color colour);
  // `asked` holds the fields the intent set (PropertyKeys::Asked).
  void OnApplied(const core::ILightController* controller, StateFields asked,
                 const core::ApplyResult& result);
  // `subscribed` is the entry whose subscription heard the change: its own place is tried first.
  void OnControllerPropertyChanged(const core::ILightController* controller,
                                   const std::weak_ptr<Entry>& subscribed,
                                   const std::string& property);
  void OnViewModelPropertyChanged(const core::UiBoundViewModel* view_model,
                                  const std::string& property);
  // The current handle of the controller, or -1.
  std::int32_t HandleOf(const core::ILightController* controller, EntryPtr* entry) const;

  const Services services_;
  core::HueSaturation hue_saturation_;

  // Serialises rebuilds of one kind, which build entries (reading lights) outside mu_.
  std::mutex rebuild_mu_;
  std::mutex group_rebuild_mu_;
  // The tables' lock: guards the tables only; never held while calling out.
  mutable std::mutex mu_;
  std::vector<EntryPtr> lights_;
  std::vector<EntryPtr> groups_;
  std::map<std::string, EntryPtr, std::less<>> group_cache_;
  std::unordered_map<const core::ILightController*, std::int32_t> controller_handles_;
  std::unordered_map<const core::UiBoundViewModel*, std::int32_t> view_model_handles_;

  core::Subscription lights_subscription_;
  core::Subscription groups_subscription_;
};

}  // namespace lumora::capi
