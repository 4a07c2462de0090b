#include "app/stores/scene_store.h"

#include <QSet>

#include "app/engine/main_thread.h"
#include "app/engine/utf8_arg.h"
#include "app/stores/all_lights_store.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<SceneStore> g_notified;
QPointer<SceneStore> g_shared;

}  // namespace

SceneStore& SceneStore::shared() {
  // Kept to the end of the process, as the engine may still post a notice at quit.
  if (g_shared == nullptr) g_shared = new SceneStore(NativeLib::shared());
  return *g_shared;
}

void SceneStore::install(SceneStore* store) { g_shared = store; }

SceneStore* SceneStore::existing() { return g_shared; }

SceneStore::SceneStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {
  if (lib_.isLoaded() && lib_.table().lm_set_scenes_changed_callback != nullptr) {
    g_notified = this;
    lib_.table().lm_set_scenes_changed_callback(&SceneStore::scenesChangedTrampoline);
  }
  refreshFromNative();
}

SceneStore::~SceneStore() {
  if (g_notified == this && lib_.isLoaded() &&
      lib_.table().lm_set_scenes_changed_callback != nullptr) {
    lib_.table().lm_set_scenes_changed_callback(nullptr);
  }
}

void SceneStore::setAllLights(AllLightsStore* allLights) { allLights_ = allLights; }

bool SceneStore::supported() const {
  return lib_.isLoaded() && lib_.table().lm_scene_count != nullptr;
}

void SceneStore::scenesChangedTrampoline() {
  // One refresh per notification: none is merged or dropped.
  postToMain([] {
    if (g_notified != nullptr) g_notified->refreshFromNative();
  });
}

void SceneStore::refreshFromNative() {
  if (allLights_ != nullptr) allLights_->refreshRestore();
  const auto& t = lib_.table();
  QList<SceneItem> next;
  if (supported()) {
    const int32_t n = t.lm_scene_count();
    const bool withLights = t.lm_scene_light_count != nullptr && t.lm_scene_light_icon != nullptr &&
                            t.lm_scene_light_swatch != nullptr;
    next.reserve(n > 0 ? n : 0);
    for (int32_t i = 0; i < n; ++i) {
      SceneItem item;
      if (t.lm_scene_id != nullptr) {
        if (char* text = t.lm_scene_id(i)) {
          item.id = QString::fromUtf8(text);
          if (t.lm_string_free != nullptr) t.lm_string_free(text);
        }
      }
      // A scene deleted during the refresh has no id; its card would have no key of its own,
      // and the next notification brings the list up to date.
      if (item.id.isEmpty()) continue;
      const Utf8 id(item.id);
      item.name = lib_.sceneName(item.id);
      if (withLights) {
        const int32_t m = t.lm_scene_light_count(id);
        for (int32_t j = 0; j < m; ++j) {
          SceneLight light;
          light.icon = t.lm_scene_light_icon(id, j);
          light.swatchARGB = t.lm_scene_light_swatch(id, j);
          item.lights.push_back(light);
        }
      }
      item.column = lib_.sceneColumn(item.id).value_or(i % 2);
      item.isActive = t.lm_scene_is_active != nullptr && t.lm_scene_is_active(id) != 0;
      next.push_back(std::move(item));
    }
  }
  scenes_ = std::move(next);
  emit scenesChanged();
}

QString SceneStore::suggestedName() const {
  QSet<QString> names;
  for (const SceneItem& s : scenes_) names.insert(s.name);
  for (qsizetype k = scenes_.size() + 1;; ++k) {
    const QString candidate = QStringLiteral("Scene ") + QString::number(k);
    if (!names.contains(candidate)) return candidate;
  }
}

}  // namespace lumora::app
