// The app side of the engine's scene draft: the one scene being made or edited in the scene
// editor while the engine previews it on the real lights. The engine's begin and cancel block
// while the lights settle, so they run in order on a worker queue of their own; everything else,
// and all state, is on the main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/stores/app_windows.h"
#include "app/stores/native_light.h"

namespace lumora::app {

class DraftQueue;

class NativeSceneDraftStore : public QObject, public SceneDraftStore {
  Q_OBJECT
  QML_NAMED_ELEMENT(SceneDraftStore)
  QML_UNCREATABLE("the app owns the scene draft store")
  // Empty while nothing is open and while an open is under way.
  Q_PROPERTY(QString draftId READ draftId NOTIFY stateChanged)
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY stateChanged)
  Q_PROPERTY(bool isNew READ isNew NOTIFY stateChanged)
  Q_PROPERTY(QString name READ name NOTIFY contentChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY contentChanged)
  Q_PROPERTY(int absentCount READ absentCount NOTIFY contentChanged)
  Q_PROPERTY(QQmlListProperty<lumora::app::NativeLight> rows READ rowList NOTIFY rowsChanged)
  Q_PROPERTY(
      QQmlListProperty<lumora::app::NativeLight> addable READ addableList NOTIFY addableChanged)

 public:
  // The label of the worker queue that runs every begin and cancel.
  static constexpr const char* kQueueLabel = "com.kivo.lumora.scene-draft";

  explicit NativeSceneDraftStore(const NativeLib& lib, QObject* parent = nullptr);
  // Over the shared binding; what the app installs.
  NativeSceneDraftStore();
  // Waits for the queued begins and cancels.
  ~NativeSceneDraftStore() override;

  // The installed store when it is this kind, else null.
  static NativeSceneDraftStore* installed();

  const QString& draftId() const { return draftId_; }
  bool isOpen() const { return isOpen_; }
  bool isNew() const { return isNew_; }
  const QString& name() const { return name_; }
  bool canSave() const { return canSave_; }
  int absentCount() const { return absentCount_; }
  const QList<NativeLight*>& rows() const { return rows_; }
  const QList<NativeLight*>& addable() const { return addable_; }
  bool onScreen() const { return onScreen_; }
  QQmlListProperty<NativeLight> rowList() { return listOf(&rows_); }
  QQmlListProperty<NativeLight> addableList() { return listOf(&addable_); }

  // Starts a draft of a saved scene, or of a new one for the empty id. Ignored while one is
  // open or opening, and without the engine's draft lifecycle.
  Q_INVOKABLE void open(const QString& sceneId);
  Q_INVOKABLE void setName(const QString& name);
  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();
  // Adds or removes a light of the open draft, then re-reads it; nothing without a draft.
  Q_INVOKABLE void addLight(const QString& lightId);
  Q_INVOKABLE void removeLight(const QString& lightId);

  Q_INVOKABLE void refresh() override;
  void cancelBeforeQuit() override;
  void setOnScreen(bool visible) override;
  bool draftOpen() const override { return isOpen_; }
  void setLiveLights(LiveLights lights) override;

 signals:
  void stateChanged();
  void contentChanged();
  void rowsChanged();
  void addableChanged();

 private:
  void landed(const QString& id, uint64_t token);
  void close();
  void cancelOnQueue(const QString& id);
  void suspendPreview() const;
  // A read-only view of one of the lists for QML.
  QQmlListProperty<NativeLight> listOf(QList<NativeLight*>* list);

  const NativeLib& lib_;
  std::unique_ptr<DraftQueue> lifecycle_;
  // Drafts whose begin returned but whose landing has not been taken on the main thread; the
  // quit cancel reaches them through the queue.
  struct Unlanded;
  std::shared_ptr<Unlanded> unlanded_;
  LiveLights liveLights_;
  QString draftId_;
  bool isOpen_ = false;
  bool isNew_ = true;
  QString name_;
  bool canSave_ = false;
  int absentCount_ = 0;
  QList<NativeLight*> rows_;
  QList<NativeLight*> addable_;
  // Keeps the addable lights alive until the next refresh, past a rebuild of the light list.
  QList<std::shared_ptr<NativeLight>> addableHeld_;
  uint64_t openToken_ = 0;
  bool onScreen_ = false;
};

}  // namespace lumora::app
