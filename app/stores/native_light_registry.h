// The receiving end of the engine's change callbacks: three C functions that only post to the
// main thread, and the map from engine handles to the current light and group objects.
#pragma once

#include <QHash>
#include <QList>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/stores/native_light.h"

namespace lumora::app {

class NativeLightRegistry {
 public:
  // Created empty on first use; main thread only.
  static NativeLightRegistry& shared();

  void registerLights(const QList<std::shared_ptr<NativeLight>>& lights);
  void registerGroups(const QList<std::shared_ptr<NativeLight>>& groups);
  // Routes one property change; an unknown handle or a key without a case is dropped.
  void notify(int32_t handle, int32_t key);

  std::function<void()> onLightsChanged;
  std::function<void()> onGroupsChanged;

  // The C callbacks handed to the engine. They run on engine threads and only post a task to the
  // main thread's event loop; posted tasks run in posting order.
  static void changeCallback(int32_t handle, int32_t key);
  static void lightsChangedCallback();
  static void groupsChangedCallback();

 private:
  QHash<int32_t, std::shared_ptr<NativeLight>> byHandle_;
  QHash<int32_t, std::shared_ptr<NativeLight>> groupsByHandle_;
};

}  // namespace lumora::app
