// The app's copy of the engine's saved scenes: one item per scene with what its card draws. The
// store owns no scene data; it re-reads the whole list after every change the engine announces.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "app/engine/native_lib.h"

namespace lumora::app {

class AllLightsStore;

struct SceneLight {
  int32_t icon = 0;         // the light-type icon code; 0 when the light is not present
  uint32_t swatchARGB = 0;  // 0xAARRGGBB as captured; 0 for none
  friend bool operator==(const SceneLight&, const SceneLight&) = default;
};

struct SceneItem {
  QString id;
  QString name;
  QList<SceneLight> lights;
  int column = 0;  // 0 left, 1 right
  bool isActive = false;
  friend bool operator==(const SceneItem&, const SceneItem&) = default;
};

class SceneStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SceneStore)
  QML_UNCREATABLE("the app owns the scene store")
  Q_PROPERTY(int count READ count NOTIFY scenesChanged)
  // The engine has the scene functions at all.
  Q_PROPERTY(bool supported READ supported CONSTANT)

 public:
  // The app's one store over the shared binding, made on first use on the main thread.
  static SceneStore& shared();
  // The app's own store stands in for the shared one while it lives.
  static void install(SceneStore* store);
  // The shared store when there is one, else null; nothing makes it here.
  static SceneStore* existing();
  // Registers the scenes-changed callback when the engine has it, then reads the list.
  explicit SceneStore(const NativeLib& lib, QObject* parent = nullptr);
  ~SceneStore() override;

  const NativeLib& lib() const { return lib_; }
  const QList<SceneItem>& scenes() const { return scenes_; }
  int count() const { return static_cast<int>(scenes_.size()); }
  bool supported() const;

  // The restore state goes along with every scene refresh.
  void setAllLights(AllLightsStore* allLights);

  // Rebuilds the whole list from the engine and announces it, changed or not.
  Q_INVOKABLE void refreshFromNative();
  // "Scene " and the first number from the count plus one that no scene is named.
  Q_INVOKABLE QString suggestedName() const;

  // Registered with the engine; called on an engine thread, it only schedules one refresh.
  static void scenesChangedTrampoline();

 signals:
  void scenesChanged();

 private:
  const NativeLib& lib_;
  QList<SceneItem> scenes_;
  QPointer<AllLightsStore> allLights_;
};

}  // namespace lumora::app
