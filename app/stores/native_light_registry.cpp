/*
 * Change reports arrive as a handle and a key, are posted to the main thread, and there make the
 * matching object re-read that one property. The maps have no lock and rely on that hop. Lookup
 * happens when the task runs, so a report queued before a new registration is matched against the
 * new map.
 */
#include "app/stores/native_light_registry.h"

#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

using Map = QHash<int32_t, std::shared_ptr<NativeLight>>;

Map mapOf(const QList<std::shared_ptr<NativeLight>>& objects) {
  Map map;
  map.reserve(objects.size());
  for (const auto& o : objects) map.insert(o->handle(), o);
  return map;
}

}  // namespace

NativeLightRegistry& NativeLightRegistry::shared() {
  static NativeLightRegistry* registry = new NativeLightRegistry;
  return *registry;
}

void NativeLightRegistry::registerLights(const QList<std::shared_ptr<NativeLight>>& lights) {
  byHandle_ = mapOf(lights);
}

void NativeLightRegistry::registerGroups(const QList<std::shared_ptr<NativeLight>>& groups) {
  groupsByHandle_ = mapOf(groups);
}

// Lights are tried first, so a handle present in both maps reaches only the light. The local
// shared_ptr keeps the object alive through refresh even if a slot replaces the map.
void NativeLightRegistry::notify(int32_t handle, int32_t key) {
  std::shared_ptr<NativeLight> target = byHandle_.value(handle);
  if (target == nullptr) target = groupsByHandle_.value(handle);
  if (target == nullptr) return;
  const auto property = propIdFrom(key);
  if (!property) return;
  target->refresh(*property);
}

void NativeLightRegistry::changeCallback(int32_t handle, int32_t key) {
  postToMain([handle, key] { shared().notify(handle, key); });
}

void NativeLightRegistry::lightsChangedCallback() {
  postToMain([] {
    if (auto& handler = shared().onLightsChanged) handler();
  });
}

void NativeLightRegistry::groupsChangedCallback() {
  postToMain([] {
    if (auto& handler = shared().onGroupsChanged) handler();
  });
}

}  // namespace lumora::app
