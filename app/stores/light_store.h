// The app's one observable list of the engine's lights and groups: one NativeLight per engine
// light and group, the navigator's rows, the selection, the status icon's summary and the
// engine's USB-only notice. Main thread only. `start` starts the makers once.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/engine/native_lib.h"
#include "app/platform/menu_bar_icon.h"
#include "app/platform/overlay_host.h"
#include "app/stores/native_light.h"
#include "app/stores/nav_row.h"
#include "app/stores/scene_link_store.h"

namespace lumora::app {

class AllLightsStore;
class SidusStore;
class UsbLightAccessStore;

// Shared: a view or a deferred action may keep an object from before a rebuild.
using LightRef = std::shared_ptr<NativeLight>;

class LightListModel : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(LightListModel)
  QML_UNCREATABLE("rows come from the light store")
 public:
  enum Role { LightRole = Qt::UserRole + 1, IdRole, NameRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const QList<LightRef>& lights() const { return lights_; }
  // Replaces the whole list (one model reset).
  void reset(QList<LightRef> lights);

 private:
  QList<LightRef> lights_;
};

class NavRowModel : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(NavRowModel)
  QML_UNCREATABLE("rows come from the light store")
 public:
  enum Role {
    IdentityRole = Qt::UserRole + 1,
    IdRole,
    IsGroupRole,
    NameRole,
    MemberCountRole,
    CollapsedRole,
    MemberRole,
    SegmentRole,  // "whole", "head", "member" or "memberLast"
  };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const QList<NavRow>& rows() const { return rows_; }
  const QHash<QString, CardSegment>& segments() const { return segments_; }
  void reset(QList<NavRow> rows);

 private:
  QList<NavRow> rows_;
  QHash<QString, CardSegment> segments_;
};

// What the tray icon shows: lit when any light is on and not offline.
using LightSummary = MenuBarIcon::State;

class LightStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LightStore)
  QML_UNCREATABLE("the app owns the light store")
  Q_PROPERTY(QAbstractListModel* lights READ lightModel CONSTANT)
  Q_PROPERTY(QAbstractListModel* navRows READ navRowModel CONSTANT)
  Q_PROPERTY(QString selectedID READ selectedID WRITE setSelectedID NOTIFY selectedIDChanged)
  Q_PROPERTY(QVariantMap groupLights READ groupLightsMap NOTIFY groupLightsChanged)
  Q_PROPERTY(bool summaryIsOn READ summaryIsOn NOTIFY lightSummaryChanged)
  Q_PROPERTY(double summaryBrightness READ summaryBrightness NOTIFY lightSummaryChanged)
  Q_PROPERTY(bool hasUsbOnlyNotice READ hasUsbOnlyNotice NOTIFY usbOnlyNoticeChanged)
  Q_PROPERTY(QString usbOnlyNoticeTitle READ usbOnlyNoticeTitle NOTIFY usbOnlyNoticeChanged)
  Q_PROPERTY(QString usbOnlyNoticeMessage READ usbOnlyNoticeMessage NOTIFY usbOnlyNoticeChanged)

 public:
  static constexpr const char* kNavOrderKey = "mac.nav.order";

  // `sidus`: the vendor-cloud store, marked busy for the account refresh the construction asks
  // the engine for.
  explicit LightStore(const NativeLib& native = NativeLib::shared(), QObject* parent = nullptr,
                      SidusStore* sidus = nullptr);
  ~LightStore() override;

  // Starts the makers once, in the order the engine gives (lm_start_order, else the app's own
  // when lm_start_elgato is bound): the network makers, the USB makers once USB access is
  // granted, the Bluetooth makers after the radio's activation; none when real lights are
  // suppressed; lm_start_discovery only when the engine has no per-maker starts.
  void start();
  bool started() const { return started_; }
  // What `start` runs to activate the Bluetooth transport (the shared one by default).
  void setBluetoothActivation(std::function<void()> activate) {
    activateBluetooth_ = std::move(activate);
  }

  void reload();
  void reloadGroups();
  void layOutNav();
  void toggleCollapse(const QString& groupId);

  LightListModel* lightModel() { return &lights_; }
  NavRowModel* navRowModel() { return &navRows_; }
  const QList<LightRef>& lights() const { return lights_.lights(); }
  const QList<NavRow>& navRows() const { return navRows_.rows(); }
  QList<LightRef> screenLights() const;
  LightRef light(const QString& id) const;
  const QHash<QString, LightRef>& groupLights() const { return groupLights_; }
  QVariantMap groupLightsMap() const;
  const QSet<QString>& collapsedGroups() const { return collapsedGroups_; }
  const QString& selectedID() const { return selectedID_; }  // empty: none
  void setSelectedID(const QString& id);
  LightSummary lightSummary() const { return summary_; }
  bool summaryIsOn() const { return summary_.isOn; }
  double summaryBrightness() const { return summary_.brightness; }
  bool hasUsbOnlyNotice() const { return usbOnlyNotice_.has_value(); }
  QString usbOnlyNoticeTitle() const { return usbOnlyNotice_ ? usbOnlyNotice_->first : QString(); }
  QString usbOnlyNoticeMessage() const {
    return usbOnlyNotice_ ? usbOnlyNotice_->second : QString();
  }
  // The notice's "Dismiss": the engine clears it, and the notice is what the engine reports then.
  void dismissUsbOnlyNotice();

  // The on-screen light windows; none until the overlays are built (null: nothing is drawn).
  void setOverlayHost(OverlayHost* host);
  static OverlayUpdate overlayUpdateFor(const NativeLight& light);
  void syncLightObservers();
  // Told whether any light is lit at every summary refresh; none until set.
  void setAllLights(AllLightsStore* store);
  // The USB access the start follows; the shared store unless set before `start`.
  void setUsbAccess(UsbLightAccessStore* usb) { usb_ = usb; }

 signals:
  void selectedIDChanged();
  void groupLightsChanged();
  void lightSummaryChanged();
  void usbOnlyNoticeChanged();
  // After every rebuild of the light list.
  void lightsReloaded();
  void navRowsChanged();

 private:
  QList<LightRef> buildLights();
  void refreshLightSummary();
  void pushOverlay(const NativeLight& light);
  void readUsbOnlyNotice();
  void startWiredAndWifi(const std::vector<void (*)()>& network);
  bool realLightsSuppressed() const;

  const NativeLib& lib_;
  LightListModel lights_;
  NavRowModel navRows_;
  QString selectedID_;
  QSet<QString> collapsedGroups_;
  QHash<QString, LightRef> groupLights_;
  LightSummary summary_;
  std::optional<std::pair<QString, QString>> usbOnlyNotice_;
  OverlayHost* overlays_ = nullptr;
  QHash<QString, QMetaObject::Connection> lightObservers_;
  bool started_ = false;
  std::function<void()> activateBluetooth_;
  QMetaObject::Connection usbAccess_;
  UsbLightAccessStore* usb_ = nullptr;
  AllLightsStore* allLights_ = nullptr;
  // Made at the start of the lights, before the engine starts its link sources.
  std::unique_ptr<SceneLinkStore> sceneLinks_;
};

}  // namespace lumora::app
