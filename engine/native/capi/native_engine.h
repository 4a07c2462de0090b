// The C interface's process object: the engine facade, the handle tables over it, the app's
// callback slots and the group, navigator, connection and scene adapters. The exports build it on
// first use and never destroy it; tests build their own.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/core/model/environment.h"
#include "engine/facade/engine_facade.h"
#include "engine/native/capi/callback_slots.h"
#include "engine/native/capi/connection_adapter.h"
#include "engine/native/capi/group_nav_adapter.h"
#include "engine/native/capi/light_handles.h"
#include "engine/native/capi/pairing_callbacks.h"
#include "engine/native/capi/preset_adapter.h"
#include "engine/native/capi/scene_adapter.h"
#include "engine/native/capi/scene_link_adapter.h"
#include "engine/native/capi/subnet_callback.h"

namespace lumora::capi {

class NativeEngine {
 public:
  // Starts the log in "Logs" beside the settings file, then builds the facade and the tables
  // over it. A failure is thrown.
  explicit NativeEngine(facade::EngineFacade::Options options);
  // The engine's own makers and services on `settings_path`.
  explicit NativeEngine(std::filesystem::path settings_path,
                        core::EnvironmentReader environment = core::ProcessEnvironment);
  ~NativeEngine();
  NativeEngine(const NativeEngine&) = delete;
  NativeEngine& operator=(const NativeEngine&) = delete;

  // The process's engine, built on first use on SettingsPath(). Concurrent first callers wait for
  // it; a failed construction is not retried and every later call throws its error again.
  static NativeEngine& Process();
  // The same without throwing: null when construction failed.
  static NativeEngine* TryProcess() noexcept;

  facade::EngineFacade& Facade() { return *facade_; }
  CallbackSlots& Callbacks() { return *callbacks_; }
  LightHandles& Handles() { return *handles_; }
  GroupNavAdapter& GroupNav() { return *group_nav_; }
  ConnectionAdapter& Connections() { return *connections_; }
  PairingCallbacks& PairingNotices() { return *pairing_callbacks_; }
  SceneAdapter& Scenes() { return *scenes_; }
  SceneLinkAdapter& SceneLinks() { return *scene_links_; }
  SubnetCallback& SubnetNotices() { return *subnet_callback_; }
  PresetAdapter& Presets() { return *presets_; }

 private:
  std::unique_ptr<facade::EngineFacade> facade_;
  // After the facade: they post to its callback strand.
  std::unique_ptr<CallbackSlots> callbacks_;
  std::shared_ptr<LightHandles> handles_;
  std::unique_ptr<GroupNavAdapter> group_nav_;
  std::unique_ptr<ConnectionAdapter> connections_;
  std::unique_ptr<PairingCallbacks> pairing_callbacks_;
  std::unique_ptr<SceneAdapter> scenes_;
  std::unique_ptr<SceneLinkAdapter> scene_links_;
  std::unique_ptr<SubnetCallback> subnet_callback_;
  std::unique_ptr<PresetAdapter> presets_;
  // Posts a lights-changed notice, so the app reads the USB-only notice again.
  core::Subscription usb_only_;
};

}  // namespace lumora::capi
