/*
 * Keeps the app's lists of lights, groups and navigation rows in step with the engine and starts
 * the engine's light makers. The constructor builds the first lists and hooks the registry, whose
 * change notices lead to reload or reloadGroups and then a new navigation layout. Every reload
 * makes new light objects, so selection is carried by id and the per-light connections are made
 * afresh. Changes to single lights flow through those connections to the screen overlays and the
 * power summary. start is a separate, one-time step that opens the wired, network, USB and
 * Bluetooth paths.
 */
#include "app/stores/light_store.h"

#include <QPointer>
#include <algorithm>

#include "app/platform/ble/ble_transport.h"
#include "app/platform/crash_diagnostics.h"
#include "app/platform/nearby_access.h"
#include "app/platform/usb_light_access.h"
#include "app/stores/all_lights_store.h"
#include "app/stores/app_windows.h"
#include "app/stores/native_light_registry.h"
#include "app/stores/orvex_session.h"
#include "app/stores/scene_store.h"
#include "app/stores/sidus_store.h"

// Calls an engine function when the export list has it and the engine bound it. Families that
// are not in the list yet (other makers, the agent service, the scene links) are skipped at build
// time; they are called as soon as their family adds them.
#define LM_CALL_IF_LISTED(table, name)    \
  [](const auto& t) {                     \
    if constexpr (requires { t.name; }) { \
      if (t.name != nullptr) t.name();    \
    }                                     \
  }(table)

namespace lumora::app {
namespace {

// Takes over a string the engine allocated: copies it and hands it back to be freed. The pointer
// must not be used afterwards; null gives an empty string.
QString takeText(const NativeLib& lib, char* text) {
  if (text == nullptr) return {};
  QString out = QString::fromUtf8(text);
  if (lib.table().lm_string_free != nullptr) lib.table().lm_string_free(text);
  return out;
}

// A template so that the test for the member is settled per table type, and a table without it
// still compiles. The result is the engine's string, which the caller passes to takeText.
template <class T>
char* usbNoticeTitle(const T& t) {
  if constexpr (requires { t.lm_usb_only_notice_title; }) {
    if (t.lm_usb_only_notice_title != nullptr) return t.lm_usb_only_notice_title();
  }
  return nullptr;
}

QString segmentName(const CardSegment& s) {
  switch (s.kind) {
    case CardSegment::Kind::head:
      return QStringLiteral("head");
    case CardSegment::Kind::member:
      return s.last ? QStringLiteral("memberLast") : QStringLiteral("member");
    case CardSegment::Kind::whole:
      break;
  }
  return QStringLiteral("whole");
}

}  // namespace

int LightListModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children, so a valid parent reports no rows.
  return parent.isValid() ? 0 : static_cast<int>(lights_.size());
}

QVariant LightListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= lights_.size()) return {};
  const LightRef& light = lights_[index.row()];
  switch (role) {
    case LightRole:
      // Hands out a bare pointer; the model's shared pointers keep the light alive, and that ends
      // for replaced lights at the next reset.
      return QVariant::fromValue(static_cast<QObject*>(light.get()));
    case IdRole:
      return light->id();
    case Qt::DisplayRole:
    case NameRole:
      return light->name();
    default:
      return {};
  }
}

QHash<int, QByteArray> LightListModel::roleNames() const {
  return {{LightRole, "light"}, {IdRole, "lightId"}, {NameRole, "name"}};
}

void LightListModel::reset(QList<LightRef> lights) {
  beginResetModel();
  lights_ = std::move(lights);
  endResetModel();
}

int NavRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NavRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const NavRow& row = rows_[index.row()];
  switch (role) {
    case IdentityRole:
      return row.identity();
    case IdRole:
      return row.id;
    case IsGroupRole:
      return row.kind == NavRow::Kind::group;
    case Qt::DisplayRole:
    case NameRole:
      return row.name;
    case MemberCountRole:
      return row.memberCount;
    case CollapsedRole:
      return row.collapsed;
    case MemberRole:
      return row.member;
    case SegmentRole:
      // An identity without an entry yields a default-built segment instead of failing.
      return segmentName(segments_.value(row.identity()));
    default:
      return {};
  }
}

QHash<int, QByteArray> NavRowModel::roleNames() const {
  return {{IdentityRole, "identity"},       {IdRole, "rowId"},
          {IsGroupRole, "isGroup"},         {NameRole, "name"},
          {MemberCountRole, "memberCount"}, {CollapsedRole, "collapsed"},
          {MemberRole, "member"},           {SegmentRole, "segment"}};
}

// The card segments depend on a row's neighbours, so they are worked out here for the whole list.
// Doing it inside the reset means views never see new rows with old segments.
void NavRowModel::reset(QList<NavRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  QList<QString> order;
  QHash<QString, NavRow> byId;
  order.reserve(rows_.size());
  for (const NavRow& r : rows_) {
    order.push_back(r.identity());
    byId.insert(r.identity(), r);
  }
  segments_ = CardSegment::of(order, byId);
  endResetModel();
}

LightStore::LightStore(const NativeLib& native, QObject* parent, SidusStore* sidus)
    : QObject(parent), lib_(native) {
  // The vendor cloud is started by its own part.
  const bool loaded = lib_.isLoaded();
  const auto& t = lib_.table();
  // Crash diagnostics are started before the lights are built, so the steps below already run
  // under them.
  lib_.sentryInit(QString());
  CrashDiagnostics::shared().start(lib_);
  QList<LightRef> built = buildLights();
  lights_.reset(built);
  auto& registry = NativeLightRegistry::shared();
  // The lights are registered before the change callback is installed, so the registry already
  // knows them when the first change arrives.
  registry.registerLights(built);
  if (loaded) t.lm_set_change_callback(&NativeLightRegistry::changeCallback);
  // Written directly, without a signal, since nothing can be connected to the store while it is
  // being built.
  selectedID_ = built.isEmpty() ? QString() : built.first()->id();

  // The registry is shared and may outlive this store, so its handlers hold a guarded pointer and
  // do nothing once the store is gone.
  QPointer<LightStore> self(this);
  registry.onLightsChanged = [self] {
    if (self == nullptr) return;
    // The light list is rebuilt first, so the scene stores refresh against the current lights.
    self->reload();
    if (SceneStore* scenes = SceneStore::existing()) scenes->refreshFromNative();
    SceneDraftStore::shared().refresh();
    self->readUsbOnlyNotice();
  };
  if (loaded) t.lm_set_lights_changed_callback(&NativeLightRegistry::lightsChangedCallback);
  readUsbOnlyNotice();
  registry.onGroupsChanged = [self] {
    if (self == nullptr) return;
    // Groups are re-read before the layout.
    self->reloadGroups();
    self->layOutNav();
  };
  if (t.lm_set_groups_changed_callback != nullptr) {
    t.lm_set_groups_changed_callback(&NativeLightRegistry::groupsChangedCallback);
  }
  reloadGroups();
  layOutNav();
  syncLightObservers();
  // Comes after the callbacks are in place, so that any announcement the seeding causes is heard.
  if (loaded && t.lm_seed_mock_lights != nullptr) t.lm_seed_mock_lights();
  // Busy until the engine's status notification ends the refresh.
  if (sidus != nullptr && loaded) sidus->setBusy(true);
  // The busy flag is raised before this call, so a status notice that arrives during it is not
  // overwritten by a late busy.
  if (loaded) LM_CALL_IF_LISTED(t, lm_sidus_refresh);
  if (loaded) LM_CALL_IF_LISTED(t, lm_start_mcp);
  OrvexSession::shared().start(lib_);
}

LightStore::~LightStore() {
  // Ends the light connections first, since others may hold shared pointers that keep lights alive
  // longer than this store.
  for (const auto& c : std::as_const(lightObservers_)) disconnect(c);
}

// Handles are the indexes from 0 to the count less one, and every call creates new objects, even
// for lights that were there before. Without an engine the list is empty.
QList<LightRef> LightStore::buildLights() {
  QList<LightRef> out;
  if (!lib_.isLoaded()) return out;
  const int32_t n = lib_.table().lm_light_count();
  // A negative count must not reach reserve; the loop below then runs zero times.
  out.reserve(std::max(n, 0));
  for (int32_t h = 0; h < n; ++h) out.push_back(std::make_shared<NativeLight>(h, lib_));
  return out;
}

// Keeps the selection if its id is still present, otherwise takes the first light, or none. With
// "b" selected, a new list of "a" and "c" selects "a"; an empty list clears the selection.
void LightStore::reload() {
  QList<LightRef> built = buildLights();
  NativeLightRegistry::shared().registerLights(built);
  const QString remembered = selectedID_;
  lights_.reset(built);
  QString selected;
  const bool kept = !remembered.isEmpty() &&
                    std::any_of(built.begin(), built.end(),
                                [&](const LightRef& l) { return l->id() == remembered; });
  if (kept) {
    selected = remembered;
  } else if (!built.isEmpty()) {
    selected = built.first()->id();
  }
  // Set after the model holds the new lights, so a handler that looks up the new id finds it.
  setSelectedID(selected);
  emit lightsReloaded();
  // The old connections belong to the replaced objects, so the new lights need their own.
  syncLightObservers();
  layOutNav();
}

void LightStore::reloadGroups() {
  QHash<QString, LightRef> map;
  const auto& t = lib_.table();
  if (t.lm_group_count != nullptr) {
    const int32_t n = t.lm_group_count();
    for (int32_t i = 0; i < n; ++i) {
      const QString id = t.lm_group_id != nullptr ? takeText(lib_, t.lm_group_id(i)) : QString();
      // A group without an id cannot be keyed, and one without a handle has no light to stand for
      // it, so both are skipped.
      if (id.isEmpty() || t.lm_group_handle == nullptr) continue;
      const int32_t handle = t.lm_group_handle(id.toUtf8().constData());
      if (handle < 0) continue;
      map.insert(id, std::make_shared<NativeLight>(handle, lib_));
    }
  }
  // Replaces the whole map, so groups that have gone disappear with it. If the engine cannot count
  // groups, the map becomes empty.
  groupLights_ = map;
  emit groupLightsChanged();
  NativeLightRegistry::shared().registerGroups(map.values());
}

// The engine decides the order from the stored order key and the collapsed groups; the ids present
// and the group names are added here to make the rows.
void LightStore::layOutNav() {
  const QList<CoreNavRow> core =
      lib_.navLayout(QString::fromLatin1(kNavOrderKey), collapsedGroups_.values());
  QSet<QString> present;
  present.reserve(lights_.lights().size());
  for (const LightRef& l : lights_.lights()) present.insert(l->id());
  QList<NavRow> rows =
      NavRow::rows(core, present, [this](const QString& id) { return lib_.groupName(id); });
  // An unchanged layout skips the model reset, which would make views rebuild every row.
  if (rows == navRows_.rows()) return;
  navRows_.reset(std::move(rows));
  emit navRowsChanged();
}

void LightStore::toggleCollapse(const QString& groupId) {
  // remove answers false when the group was not collapsed, and then it is inserted, so one call
  // flips the state either way.
  if (!collapsedGroups_.remove(groupId)) collapsedGroups_.insert(groupId);
  layOutNav();
}

QList<LightRef> LightStore::screenLights() const {
  QList<LightRef> out;
  for (const LightRef& l : lights_.lights()) {
    if (l->connectivity() == Connectivity::onScreen) out.push_back(l);
  }
  return out;
}

LightRef LightStore::light(const QString& id) const {
  for (const LightRef& l : lights_.lights()) {
    if (l->id() == id) return l;
  }
  // No light has this id, so callers have to allow for null.
  return nullptr;
}

QVariantMap LightStore::groupLightsMap() const {
  QVariantMap out;
  for (auto it = groupLights_.cbegin(); it != groupLights_.cend(); ++it) {
    // The pointers are borrowed from groupLights_ and lose that support when reloadGroups replaces
    // the map, which is why the map is announced again then.
    out.insert(it.key(), QVariant::fromValue(static_cast<QObject*>(it.value().get())));
  }
  return out;
}

void LightStore::setSelectedID(const QString& id) {
  // Setting the same id again is silent, so a reload that keeps the selection does not disturb its
  // listeners.
  if (selectedID_ == id) return;
  selectedID_ = id;
  emit selectedIDChanged();
}

void LightStore::setOverlayHost(OverlayHost* host) {
  overlays_ = host;
  // A host that arrives late is brought up to date at once with the current on-screen lights.
  // Passing null stops further updates.
  syncLightObservers();
}

OverlayUpdate LightStore::overlayUpdateFor(const NativeLight& light) {
  // Maps a size of 0 to 100 linearly onto 20 to 200, so 50 gives 0.5 * 180 + 20 = 110. Brightness
  // becomes a fraction, 75 giving 0.75.
  return {light.isOn(), light.colourARGB(), light.size() / 100.0 * 180.0 + 20.0,
          light.brightness() / 100.0};
}

void LightStore::pushOverlay(const NativeLight& light) {
  if (overlays_ != nullptr) overlays_->update(light.id(), overlayUpdateFor(light));
}

// Runs after each rebuild of the lights. It passes the host the on-screen ids, drops the old
// connections, and then pushes and connects each current light, so that no light is connected
// twice.
void LightStore::syncLightObservers() {
  if (overlays_ != nullptr) {
    QSet<QString> active;
    for (const LightRef& l : screenLights()) active.insert(l->id());
    // The host gets the full set of ids, including an empty one, so it can compare that with the
    // overlays it has.
    overlays_->reconcile(active);
  }
  for (const auto& c : std::as_const(lightObservers_)) disconnect(c);
  lightObservers_.clear();
  refreshLightSummary();
  for (const LightRef& l : lights_.lights()) {
    if (l->connectivity() == Connectivity::onScreen) pushOverlay(*l);
    // The connection lives as long as the light, so a shared pointer captured in it would keep the
    // light alive for good.
    std::weak_ptr<NativeLight> weak = l;
    lightObservers_.insert(l->id(), connect(l.get(), &NativeLight::changed, this, [this, weak] {
                             // Queued, so the work runs from the event loop after the light's
                             // change signal has returned, and on this store's thread.
                             QMetaObject::invokeMethod(
                                 this,
                                 [this, weak] {
                                   const LightRef light = weak.lock();
                                   // The light may have been replaced by a reload between the
                                   // signal and this call.
                                   if (light == nullptr) return;
                                   // Asked again at run time, because the connectivity may differ
                                   // from what it was when the connection was made.
                                   if (light->connectivity() == Connectivity::onScreen)
                                     pushOverlay(*light);
                                   refreshLightSummary();
                                 },
                                 Qt::QueuedConnection);
                           }));
  }
}

void LightStore::setAllLights(AllLightsStore* store) {
  allLights_ = store;
  // Gives the new store its first power reading without waiting for a light to change.
  refreshLightSummary();
}

void LightStore::refreshLightSummary() {
  // Comes before the comparison below, because single lights can change while the combined summary
  // stays equal.
  if (allLights_ != nullptr) allLights_->updatePower(lights_.lights());
  QList<MenuBarIcon::LightReading> readings;
  readings.reserve(lights_.lights().size());
  for (const LightRef& l : lights_.lights()) {
    readings.push_back({l->availability(), l->isOn(), l->brightness()});
  }
  const LightSummary s = MenuBarIcon::aggregate(readings);
  if (s == summary_) return;
  summary_ = s;
  emit lightSummaryChanged();
}

void LightStore::dismissUsbOnlyNotice() {
  if (lib_.isLoaded() && lib_.table().lm_usb_only_notice_dismiss != nullptr) {
    lib_.table().lm_usb_only_notice_dismiss();
  }
  // The notice is read back instead of being cleared here, so what is shown remains the engine's
  // answer.
  readUsbOnlyNotice();
}

// The title decides whether there is a notice at all; a missing message leaves an empty text
// beside it.
void LightStore::readUsbOnlyNotice() {
  std::optional<std::pair<QString, QString>> notice;
  if (lib_.isLoaded()) {
    const QString title = takeText(lib_, usbNoticeTitle(lib_.table()));
    if (!title.isEmpty()) {
      const auto& t = lib_.table();
      const QString message = t.lm_usb_only_notice_message != nullptr
                                  ? takeText(lib_, t.lm_usb_only_notice_message())
                                  : QString();
      notice = std::make_pair(title, message);
    }
  }
  // Compares presence as well as both texts, so listeners hear of a notice that appears, changes
  // or goes, but not of a repeat.
  if (notice == usbOnlyNotice_) return;
  usbOnlyNotice_ = notice;
  emit usbOnlyNoticeChanged();
}

bool LightStore::realLightsSuppressed() const {
  const auto& t = lib_.table();
  return lib_.isLoaded() && t.lm_real_lights_suppressed != nullptr &&
         t.lm_real_lights_suppressed() != 0;
}

// Runs once; later calls return at the flag. Wired and network makers come first, then Bluetooth,
// then the scene links.
void LightStore::start() {
  if (started_) return;
  started_ = true;
  NearbyAccess::stopPromptBrowser();
  const auto& t = lib_.table();
  const bool suppressed = realLightsSuppressed();
  // An engine without per-maker starts gives no list; it starts its makers in one call.
  if (const auto atLaunch = lib_.makerStarts(NativeLib::MakerStart::launch)) {
    if (!suppressed) startWiredAndWifi(*atLaunch);
  } else if (lib_.isLoaded()) {
    t.lm_start_discovery();
  }
  // With real lights suppressed, neither the Bluetooth radio nor the scene links are started.
  if (suppressed) return;
  // The Bluetooth makers reach the radio only through the transport's host functions.
  if (activateBluetooth_) {
    // When set, this function takes the place of activating the shared transport. Either way the
    // transport is ready before the makers that depend on it start.
    activateBluetooth_();
  } else {
    ble::BleTransport::shared().activate();
  }
  if (lib_.isLoaded()) {
    if (const auto bluetooth = lib_.makerStarts(NativeLib::MakerStart::bluetooth)) {
      for (const auto startMaker : *bluetooth) startMaker();
    } else {
      // An engine that gives no order still has the two Bluetooth starts every engine has.
      t.lm_start_amaran();
      t.lm_start_neewer();
    }
    // Its callback is in place before the engine starts the link sources.
    sceneLinks_ = std::make_unique<SceneLinkStore>(lib_);
    // The installed pointer is borrowed; this store keeps the ownership.
    SceneLinkStore::install(sceneLinks_.get());
    LM_CALL_IF_LISTED(t, lm_scene_links_start);
  }
}

// Starts the given makers at once, while the USB makers wait until access is granted.
void LightStore::startWiredAndWifi(const std::vector<void (*)()>& network) {
  for (const auto startMaker : network) startMaker();
  UsbLightAccessStore& usb = usb_ != nullptr ? *usb_ : UsbLightAccessStore::shared();
  const auto startUsb = [this, &usb] {
    // Checked on every run, because the signal reports any change of access, including one that is
    // not a grant.
    if (usb.access() != UsbLightAccessStore::Access::granted || !lib_.isLoaded()) return;
    if (const auto makers = lib_.makerStarts(NativeLib::MakerStart::usbAccess)) {
      for (const auto startMaker : *makers) startMaker();
    }
  };
  // The signal covers a grant that comes later, and the direct call below covers access that was
  // already granted, for which no change would be signalled.
  usbAccess_ = connect(&usb, &UsbLightAccessStore::accessChanged, this, startUsb);
  startUsb();
}

}  // namespace lumora::app
