// The Looks options menu's input: a flat record built from the snapshot and the pane's step,
// compared by value, so a snapshot that changes nothing the menu shows leaves an open menu alone.
// Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>

#include "app/stores/lighting_snapshot.h"
#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

// One entry of the "Face regions" or "Lights" submenu.
struct LooksOptionsItem {
  Q_GADGET
  QML_VALUE_TYPE(looksOptionsItem)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(bool enabled MEMBER enabled)

 public:
  QString id;
  QString name;
  bool enabled = false;
  friend bool operator==(const LooksOptionsItem&, const LooksOptionsItem&) = default;
};

struct LooksOptionsItems {
  Q_GADGET
  QML_VALUE_TYPE(looksOptionsItems)
  Q_PROPERTY(int step READ stepValue)
  Q_PROPERTY(QString source MEMBER source)
  Q_PROPERTY(QVariantList cameras READ camerasValue)
  Q_PROPERTY(QVariant selectedCameraId READ selectedCameraIdValue)
  Q_PROPERTY(bool isBusy MEMBER isBusy)
  Q_PROPERTY(bool canMeasureAgain MEMBER canMeasureAgain)
  Q_PROPERTY(bool listsTargets MEMBER listsTargets)
  Q_PROPERTY(QVariantList regions READ regionsValue)
  Q_PROPERTY(QVariantList lights READ lightsValue)
  // The cameras are a single choice marked with the selected one.
  Q_PROPERTY(bool marksCamera READ marksCamera)

 public:
  LooksStep step = LooksStep::welcome;
  QString source;
  QList<LightingCamera> cameras;
  std::optional<QString> selectedCameraId;
  bool isBusy = false;
  bool canMeasureAgain = false;
  bool listsTargets = false;
  QList<LooksOptionsItem> regions;
  QList<LooksOptionsItem> lights;

  int stepValue() const { return static_cast<int>(step); }
  QVariantList camerasValue() const { return Variants(cameras); }
  QVariant selectedCameraIdValue() const {
    return selectedCameraId ? QVariant(*selectedCameraId) : QVariant();
  }
  QVariantList regionsValue() const { return Variants(regions); }
  QVariantList lightsValue() const { return Variants(lights); }
  bool marksCamera() const;
  friend bool operator==(const LooksOptionsItems&, const LooksOptionsItems&) = default;
};

// The menu's names for its records.
struct LooksOptionsMenu {
  using Item = LooksOptionsItem;
  using Items = LooksOptionsItems;
};

LooksOptionsItems LooksOptionsItemsOf(LooksStep step, const LightingSnapshot& snapshot);

// The menu's record for the store's snapshot and the pane's step; `items` is replaced (and
// announced) only when the record differs from the one held.
class LooksOptionsFeed : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(lumora::app::LooksLightingStore* store READ store WRITE setStore NOTIFY storeChanged)
  Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
  Q_PROPERTY(lumora::app::LooksOptionsItems items READ items NOTIFY itemsChanged)

 public:
  explicit LooksOptionsFeed(QObject* parent = nullptr) : QObject(parent) {}

  LooksLightingStore* store() const { return store_; }
  void setStore(LooksLightingStore* store);
  int step() const { return step_; }
  void setStep(int step);
  const LooksOptionsItems& items() const { return items_; }

 signals:
  void storeChanged();
  void stepChanged();
  void itemsChanged();

 private:
  void refresh();

  QPointer<LooksLightingStore> store_;
  QMetaObject::Connection stateConnection_;
  int step_ = -1;
  LooksOptionsItems items_;
};

}  // namespace lumora::app
