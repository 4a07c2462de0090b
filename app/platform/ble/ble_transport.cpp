#include "app/platform/ble/ble_transport.h"

#include <dlfcn.h>

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>

#include "app/engine/native_dylib.h"
#include "app/platform/ble/bluez_central.h"

namespace lumora::app::ble {
namespace {

namespace Uuids {
const QString provisioningService = uuid16("1827");
const QString provisioningIn = uuid16("2ADB");
const QString provisioningOut = uuid16("2ADC");
const QString proxyService = uuid16("1828");
const QString meshFlexService = uuid16("7FDD");
const QString proxyIn = uuid16("2ADD");
const QString proxyOut = uuid16("2ADE");
const QString neewerService = QStringLiteral("69400001-b5a3-f393-e0a9-e50e24dcca99");
const QString neewerIn = QStringLiteral("69400002-b5a3-f393-e0a9-e50e24dcca99");
const QString neewerOut = QStringLiteral("69400003-b5a3-f393-e0a9-e50e24dcca99");
const QString razerService = QStringLiteral("776db329-e963-4ee3-bd4d-f3b779e8b0f8");
const QString razerCharCustom = QStringLiteral("776dfd65-e963-4ee3-bd4d-f3b779e8b0f8");
const QString razerCharFd65 = uuid16("FD65");
}  // namespace Uuids

// The transport the registered host functions reach.
std::atomic<BleTransport*> g_host{nullptr};

void hostScanStart() {
  if (BleTransport* t = g_host.load()) t->requestScanStart();
}
void hostScanStop() {
  if (BleTransport* t = g_host.load()) t->requestScanStop();
}
void hostConnect(int32_t requestId, int32_t role, const char* deviceId) {
  if (BleTransport* t = g_host.load()) t->requestConnect(requestId, role, deviceId);
}
int32_t hostWrite(int32_t link, const uint8_t* bytes, int32_t length) {
  BleTransport* t = g_host.load();
  return t != nullptr ? t->requestWrite(link, bytes, length) : 0;
}
void hostDisconnect(int32_t link) {
  if (BleTransport* t = g_host.load()) t->requestDisconnect(link);
}

QStringList servicesFor(int32_t role) {
  switch (role) {
    case 1:
      return {Uuids::provisioningService, Uuids::meshFlexService};
    case 2:
      return {Uuids::neewerService};
    case 3:
      return {Uuids::razerService};
    default:
      return {Uuids::proxyService, Uuids::meshFlexService};
  }
}

// The written and the notifying characteristic of a role (role 3 takes either of two for both).
std::pair<QString, QString> characteristicsFor(int32_t role) {
  switch (role) {
    case 1:
      return {Uuids::provisioningIn, Uuids::provisioningOut};
    case 2:
      return {Uuids::neewerIn, Uuids::neewerOut};
    case 3:
      return {Uuids::razerCharCustom, Uuids::razerCharFd65};
    default:
      return {Uuids::proxyIn, Uuids::proxyOut};
  }
}

QString describe(const std::optional<BleError>& error) {
  return error ? error->describe() : QStringLiteral("no error given");
}

QString peripheralStateText(PeripheralState state) {
  switch (state) {
    case PeripheralState::disconnected:
      return QStringLiteral("disconnected");
    case PeripheralState::connecting:
      return QStringLiteral("connecting");
    case PeripheralState::connected:
      return QStringLiteral("connected");
    case PeripheralState::disconnecting:
      return QStringLiteral("disconnecting");
  }
  return QStringLiteral("state %1").arg(static_cast<int>(state));
}

bool beginsWith(const QString& name, const char* prefix) {
  return name.toUpper().startsWith(QLatin1String(prefix));
}

}  // namespace

BleTransport& BleTransport::shared() {
  static BleTransport* transport = [] {
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("ble"));
    // Made on the thread it lives on, so the central's D-Bus objects and timers belong there.
    thread->start();
    BleTransport* t = nullptr;
    auto* maker = new QObject();
    maker->moveToThread(thread);
    QMetaObject::invokeMethod(
        maker, [&t] { t = new BleTransport(BluezCentral::onSystemBus()); },
        Qt::BlockingQueuedConnection);
    maker->deleteLater();
    t->thread_ = thread;
    return t;
  }();
  return *transport;
}

BleTransport::BleTransport(std::unique_ptr<BleCentral> central, std::unique_ptr<BleClock> clock,
                           QObject* parent)
    : QObject(parent), central_(std::move(central)), clock_(std::move(clock)) {
  if (!clock_) clock_ = std::make_unique<QtBleClock>(this);
  central_->setDelegate(this);
  fastChecksUntil_ = clock_->nowMs();
}

BleTransport::~BleTransport() {
  BleTransport* self = this;
  g_host.compare_exchange_strong(self, nullptr);
}

void BleTransport::activate() {
  void* library = nullptr;
  for (const std::string& path : NativeDylib::candidatePaths()) {
    library = ::dlopen(path.c_str(), RTLD_NOW);
    if (library != nullptr) break;
  }
  if (library == nullptr) {
    qInfo().noquote() << "[ble] dylib not found; transport inactive";
    return;
  }
  BleEngine engine;
  const auto look = [library](auto& field, const char* name) {
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(::dlsym(library, name));
    return field != nullptr;
  };
  void (*setCallbacks)(void (*)(), void (*)(), void (*)(int32_t, int32_t, const char*),
                       int32_t (*)(int32_t, const uint8_t*, int32_t), void (*)(int32_t)) = nullptr;
  const bool all = look(engine.onAdvertisement, "lm_ble_on_advertisement") &&
                   look(engine.onRestoredAdvertisement, "lm_ble_on_restored_advertisement") &&
                   look(engine.onConnected, "lm_ble_on_connected") &&
                   look(engine.onNotify, "lm_ble_on_notify") &&
                   look(engine.onWriteReady, "lm_ble_on_write_ready") &&
                   look(engine.onDisconnected, "lm_ble_on_disconnected") &&
                   look(setCallbacks, "lm_ble_set_callbacks");
  if (!all) {
    qInfo().noquote() << "[ble] BLE exports missing; transport inactive";
    return;
  }
  look(engine.logWrite, "lm_log_write");
  activateWith(engine, setCallbacks);
}

void BleTransport::activateWith(const BleEngine& engine,
                                void (*registerHost)(void (*)(), void (*)(),
                                                     void (*)(int32_t, int32_t, const char*),
                                                     int32_t (*)(int32_t, const uint8_t*, int32_t),
                                                     void (*)(int32_t))) {
  if (active_) return;
  engine_ = engine;
  active_ = true;
  g_host.store(this);
  if (registerHost != nullptr) {
    registerHost(hostScanStart, hostScanStop, hostConnect, hostWrite, hostDisconnect);
  }
  // BlueZ asks nobody for permission, so the radio is looked at from the start.
  QMetaObject::invokeMethod(
      this, [this] { ensureCentral(); }, Qt::QueuedConnection);
}

void BleTransport::requestScanStart() {
  QMetaObject::invokeMethod(
      this, [this] { scanStart(); }, Qt::QueuedConnection);
}

void BleTransport::requestScanStop() {
  QMetaObject::invokeMethod(
      this, [this] { scanStop(); }, Qt::QueuedConnection);
}

void BleTransport::requestConnect(int32_t requestId, int32_t role, const char* deviceId) {
  const std::optional<QString> device = parseDeviceId(deviceId);
  if (!device) {
    if (engine_.onConnected != nullptr) engine_.onConnected(requestId, 0, 0, 0);
    return;
  }
  const QString asReceived = QString::fromUtf8(deviceId);
  QMetaObject::invokeMethod(
      this,
      [this, requestId, role, d = *device, asReceived] {
        connectOnQueue(requestId, role, d, asReceived);
      },
      Qt::QueuedConnection);
}

int32_t BleTransport::requestWrite(int32_t link, const uint8_t* bytes, int32_t length) {
  // A null pointer is refused whatever the length; an empty write sends nothing.
  if (length < 0 || bytes == nullptr) return 0;
  const QByteArray data = QByteArray(reinterpret_cast<const char*>(bytes), length);
  // On the transport's own thread a blocking hop would wait for itself.
  if (QThread::currentThread() == thread()) return write(link, data);
  int32_t result = 0;
  QMetaObject::invokeMethod(
      this, [this, link, &data] { return write(link, data); }, Qt::BlockingQueuedConnection,
      &result);
  return result;
}

void BleTransport::requestDisconnect(int32_t link) {
  QMetaObject::invokeMethod(
      this, [this, link] { disconnect(link); }, Qt::QueuedConnection);
}

void BleTransport::observeRadio(RadioObserver observer) {
  QMetaObject::invokeMethod(
      this,
      [this, observer = std::move(observer)]() mutable {
        radioObserver_ = std::move(observer);
        if (!radioObserver_) return;
        if (centralStarted_) {
          radioObserver_(central_->state());
        } else {
          radioObserver_(std::nullopt);
        }
      },
      Qt::QueuedConnection);
}

std::optional<QString> BleTransport::parseDeviceId(const char* text) {
  if (text == nullptr) return std::nullopt;
  QString id = QString::fromUtf8(text);
  if (id.size() == 17) id.remove(QLatin1Char(':'));
  if (id.size() != 12) return std::nullopt;
  for (const QChar c : id) {
    if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) {
      return std::nullopt;
    }
  }
  return id.toUpper();
}

std::optional<int32_t> BleTransport::classify(const QStringList& services,
                                              const QStringList& dataKeys,
                                              const std::optional<QString>& name) {
  const auto inAny = [&](const QString& uuid) {
    return services.contains(uuid, Qt::CaseInsensitive) ||
           dataKeys.contains(uuid, Qt::CaseInsensitive);
  };
  if (inAny(Uuids::provisioningService)) return 0;
  if (inAny(Uuids::proxyService)) return 1;
  if (inAny(Uuids::meshFlexService)) return 2;
  if (services.contains(Uuids::razerService, Qt::CaseInsensitive)) return -2;
  if (inAny(Uuids::razerCharFd65) || dataKeys.contains(Uuids::razerService, Qt::CaseInsensitive)) {
    return -2;
  }
  if (name && beginsWith(*name, "RAZER KEY LIGHT")) return -2;
  if (name &&
      (beginsWith(*name, "NEEWER") || beginsWith(*name, "NW") || beginsWith(*name, "NH-"))) {
    return -1;
  }
  return std::nullopt;
}

QByteArray BleTransport::meshServiceData(const QMap<QString, QByteArray>& serviceData,
                                         int32_t kind) {
  uint16_t short_uuid = 0;
  switch (kind) {
    case 0:
      short_uuid = 0x1827;
      break;
    case 1:
      short_uuid = 0x1828;
      break;
    case 2:
      short_uuid = 0x7FDD;
      break;
    default:
      return {};
  }
  const QString key = uuid16(QString::number(short_uuid, 16).toLatin1().constData());
  for (auto it = serviceData.begin(); it != serviceData.end(); ++it) {
    if (it.key().compare(key, Qt::CaseInsensitive) != 0) continue;
    QByteArray out;
    out.append(static_cast<char>(short_uuid & 0xFF));
    out.append(static_cast<char>(short_uuid >> 8));
    out.append(it.value());
    return out;
  }
  return {};
}

QString BleTransport::stateText(int raw) {
  switch (raw) {
    case 1:
      return QStringLiteral("resetting");
    case 2:
      return QStringLiteral("not supported on this computer");
    case 3:
      return QStringLiteral("not allowed for this app");
    case 4:
      return QStringLiteral("off");
    case 5:
      return QStringLiteral("on");
    default:
      return QStringLiteral("unknown");
  }
}

void BleTransport::log(const QString& message) const {
  qInfo().noquote() << message;
  if (engine_.logWrite == nullptr) return;
  QString category = QStringLiteral("ble");
  QString text = message;
  const qsizetype close = message.indexOf(QLatin1Char(']'));
  if (message.startsWith(QLatin1Char('[')) && close > 0) {
    category = message.mid(1, close - 1);
    text = message.mid(close + 1);
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == QLatin1Char(' ')) ++blanks;
    text = text.mid(blanks);
  }
  engine_.logWrite(1, category.toUtf8().constData(), text.toUtf8().constData());
}

void BleTransport::later(int64_t ms, std::function<void()> work) {
  clock_->after(ms, [alive = std::weak_ptr<int>(life_), work = std::move(work)] {
    if (alive.lock()) work();
  });
}

void BleTransport::ensureCentral() {
  if (centralStarted_) return;
  centralStarted_ = true;
  central_->start();
}

bool BleTransport::poweredOn() const {
  return centralStarted_ && central_->state() == RadioState::poweredOn;
}

void BleTransport::scanStart() {
  wantScan_ = true;
  ensureCentral();
  if (!poweredOn()) return;
  central_->startScan();
  armOtherAppsCheck(false);
}

void BleTransport::scanStop() {
  wantScan_ = false;
  if (centralStarted_) central_->stopScan();
  manufacturerByPeripheral_.clear();
}

std::optional<int32_t> BleTransport::handleOf(const QString& device) const {
  const auto it = handleOfPeripheral_.constFind(device);
  if (it == handleOfPeripheral_.constEnd()) return std::nullopt;
  return *it;
}

void BleTransport::reportFailure(int32_t reqId) const {
  if (engine_.onConnected != nullptr) engine_.onConnected(reqId, 0, 0, 0);
}

void BleTransport::connectOnQueue(int32_t reqId, int32_t role, const QString& device,
                                  const QString& asReceived) {
  ensureCentral();
  if (pending_) finishConnect(QStringLiteral("a newer connect request replaced it"));
  orphansBeingFreed_.remove(device);
  pending_ = PendingConnect{reqId, role, device, clock_->nowMs()};
  pendingLinked_ = false;
  pendingSteps_.clear();
  const bool known = discovered_.contains(device) || central_->knows(device);
  if (poweredOn() && known) {
    discovered_.insert(device);
    askedToConnect_.insert(device);
    armConnectTimeout(reqId);
    central_->connect(device);
    return;
  }
  log(QStringLiteral("[ble %1] connect request %2 failed at once: %3")
          .arg(asReceived)
          .arg(reqId)
          .arg(poweredOn() ? QStringLiteral("BlueZ does not know this device")
                           : QStringLiteral("Bluetooth is not on")));
  pending_.reset();
  reportFailure(reqId);
}

void BleTransport::armConnectTimeout(int32_t reqId) {
  later(kConnectTimeout * 1000, [this, reqId] {
    if (pending_ && pending_->reqId == reqId) {
      finishConnect(QStringLiteral("no result from BlueZ in 12 s"));
    }
  });
}

void BleTransport::noteStep(const char* name) {
  if (!pending_) return;
  pendingSteps_.append(QStringLiteral("%1 at %2 ms")
                           .arg(QLatin1String(name))
                           .arg(clock_->nowMs() - pending_->started));
}

void BleTransport::finishConnect(const QString& failure) {
  if (!pending_) return;
  const PendingConnect request = *pending_;
  const QString& device = request.deviceId;
  const QString state = discovered_.contains(device)
                            ? peripheralStateText(central_->peripheralState(device))
                            : QStringLiteral("unknown");
  const QString outside = pendingLinked_
                              ? QStringLiteral("this app had a link")
                              : QStringLiteral("connected to this computer outside Lumora: ") +
                                    (meshDevicesHeldByOtherApps().contains(device) ? "yes" : "no");
  const QString steps = pendingSteps_.isEmpty() ? QStringLiteral("no step")
                                                : pendingSteps_.join(QStringLiteral(", "));
  log(QStringLiteral(
          "[ble %1] connect request %2 failed: %3; it reached %4; BlueZ reports it %5, %6")
          .arg(device)
          .arg(request.reqId)
          .arg(failure.isEmpty() ? QStringLiteral("no reason given") : failure, steps, state,
               outside));
  pending_.reset();
  pendingLinked_ = false;
  pendingInChar_.clear();
  pendingOutChar_.clear();
  pendingSteps_.clear();
  pendingCandidateServices_ = 0;
  if (poweredOn() && discovered_.contains(device)) central_->cancelConnection(device);
  reportFailure(request.reqId);
}

void BleTransport::dropAllLinks() {
  finishConnect(QStringLiteral("Bluetooth stopped"));
  orphansBeingFreed_.clear();
  orphansHungUp_.clear();
  orphansTried_.clear();
  const QList<int32_t> handles = links_.keys();  // ascending
  links_.clear();
  handleOfPeripheral_.clear();
  for (int32_t handle : handles) {
    if (engine_.onDisconnected != nullptr) engine_.onDisconnected(handle);
  }
}

int32_t BleTransport::write(int32_t link, const QByteArray& bytes) {
  const auto it = links_.constFind(link);
  if (it == links_.constEnd() || it->inChar.isEmpty()) return 0;
  if (bytes.isEmpty()) return 1;
  if (!central_->canWrite(it->device)) return 0;
  const std::optional<BleCharacteristic> c = central_->characteristic(it->inChar);
  if (!c) return 0;
  central_->write(it->device, it->inChar, bytes, !c->writeWithoutResponse);
  return 1;
}

void BleTransport::disconnect(int32_t link) {
  const auto it = links_.constFind(link);
  if (it == links_.constEnd() || !centralStarted_) return;
  central_->cancelConnection(it->device);
}

void BleTransport::radioChanged(RadioState state) {
  const int raw = static_cast<int>(state);
  if (radioObserver_) radioObserver_(state);
  log(QStringLiteral("[ble] Bluetooth is %1 (state %2, scan wanted: %3)")
          .arg(stateText(raw))
          .arg(raw)
          .arg(wantScan_ ? "yes" : "no"));
  if (state != RadioState::poweredOn) dropAllLinks();
  if (state == RadioState::poweredOn && wantScan_) {
    central_->startScan();
    armOtherAppsCheck(false);
    fastChecksUntil_ = clock_->nowMs() + kFastCheckWindow * 1000;
    armOtherAppsCheck(true);
  }
  emit stateDidChange(raw);
}

void BleTransport::advertised(const BleAdvertisement& ad) {
  if (!wantScan_) return;
  const std::optional<int32_t> kind = classify(ad.services, ad.serviceData.keys(), ad.name);
  if (!kind) return;
  discovered_.insert(ad.deviceId);
  if (!ad.manufacturer.isEmpty()) manufacturerByPeripheral_.insert(ad.deviceId, ad.manufacturer);
  const QByteArray manufacturer = manufacturerByPeripheral_.value(ad.deviceId);
  const QByteArray service = meshServiceData(ad.serviceData, *kind);
  if (engine_.onAdvertisement == nullptr) return;
  const QByteArray id = ad.deviceId.toUtf8();
  const QByteArray name = ad.name ? ad.name->toUtf8() : QByteArray();
  engine_.onAdvertisement(
      id.constData(), ad.name ? name.constData() : nullptr,
      static_cast<int16_t>(std::clamp(ad.rssi, -32768, 32767)), *kind,
      manufacturer.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(manufacturer.constData()),
      static_cast<int32_t>(manufacturer.size()),
      service.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(service.constData()),
      static_cast<int32_t>(service.size()));
}

void BleTransport::connected(const QString& device) {
  const bool forPending = pending_ && pending_->deviceId == device;
  if (forPending) {
    orphansBeingFreed_.remove(device);
    pendingLinked_ = true;
    noteStep("link");
    central_->discoverServices(device);
    return;
  }
  // The stack connects the user's keyboards and headsets too: only a device a request of this
  // run asked for (replaced or timed out since) is this app's to end.
  if (!askedToConnect_.contains(device) || handleOf(device) || orphansHungUp_.contains(device)) {
    return;
  }
  log(QStringLiteral("[ble %1] BlueZ connected it after this app's request for it ended; this app "
                     "ends the link, so that the light advertises again")
          .arg(device));
  hangUp(device);
}

void BleTransport::hangUp(const QString& device) {
  orphansHungUp_.insert(device);
  central_->cancelConnection(device);
}

void BleTransport::failedToConnect(const QString& device, const BleError& error) {
  if (pending_ && pending_->deviceId == device) {
    finishConnect(QStringLiteral("BlueZ could not connect: ") + error.describe());
  }
}

void BleTransport::disconnected(const QString& device, const std::optional<BleError>& error) {
  if (pending_ && pending_->deviceId == device &&
      central_->peripheralState(device) == PeripheralState::disconnected) {
    finishConnect(QStringLiteral("the link dropped in the handshake: ") + describe(error));
  }
  orphansBeingFreed_.remove(device);
  if (orphansHungUp_.remove(device)) {
    log(QStringLiteral("[ble %1] the orphaned link closed: %2")
            .arg(device, error ? error->describe() : QStringLiteral("this app closed it")));
  }
  const std::optional<int32_t> handle = handleOf(device);
  if (!handle) return;
  handleOfPeripheral_.remove(device);
  log(QStringLiteral("[ble %1] link %2 closed: %3")
          .arg(device)
          .arg(*handle)
          .arg(error ? error->describe() : QStringLiteral("this app closed it")));
  links_.remove(*handle);
  if (engine_.onDisconnected != nullptr) engine_.onDisconnected(*handle);
}

void BleTransport::servicesDiscovered(const QString& device, const std::optional<BleError>& error) {
  if (!pending_ || pending_->deviceId != device) return;
  const QStringList wanted = servicesFor(pending_->role);
  QList<BleService> selected;
  for (const BleService& s : central_->services(device)) {
    if (wanted.contains(s.uuid, Qt::CaseInsensitive)) selected.append(s);
  }
  if (selected.isEmpty()) {
    finishConnect(error ? QStringLiteral("service discovery failed: ") + error->describe()
                        : QStringLiteral("the device offers none of the services for role %1")
                              .arg(pending_->role));
    return;
  }
  noteStep("services");
  pendingCandidateServices_ = static_cast<int>(selected.size());
  for (const BleService& s : selected) central_->discoverCharacteristics(device, s.id);
}

void BleTransport::characteristicsDiscovered(const QString& device, const QString& service,
                                             const std::optional<BleError>& error) {
  if (!pending_ || pending_->deviceId != device || !pendingOutChar_.isEmpty()) return;
  --pendingCandidateServices_;
  const auto [inUuid, outUuid] = characteristicsFor(pending_->role);
  QString in;
  QString out;
  for (const BleCharacteristic& c : central_->characteristics(service)) {
    if (pending_->role == 3) {
      if (c.uuid.compare(inUuid, Qt::CaseInsensitive) == 0 ||
          c.uuid.compare(outUuid, Qt::CaseInsensitive) == 0) {
        in = out = c.id;
        break;
      }
      continue;
    }
    if (c.uuid.compare(inUuid, Qt::CaseInsensitive) == 0) in = c.id;
    if (c.uuid.compare(outUuid, Qt::CaseInsensitive) == 0) out = c.id;
  }
  if (!in.isEmpty() && !out.isEmpty()) {
    noteStep("characteristics");
    pendingInChar_ = in;
    pendingOutChar_ = out;
    central_->startNotify(out);
    return;
  }
  if (pendingCandidateServices_ > 0) return;
  finishConnect(
      error ? QStringLiteral("characteristic discovery failed: ") + error->describe()
            : QStringLiteral("no service has the characteristics for role %1").arg(pending_->role));
}

void BleTransport::notifyStateChanged(const QString& device, const QString& characteristic,
                                      const std::optional<BleError>& error) {
  const bool forPending = pending_ && pending_->deviceId == device;
  if (error && forPending) {
    log(QStringLiteral("[ble %1] notification setup failed: %2").arg(device, error->describe()));
  }
  if (!forPending || pendingOutChar_ != characteristic || pendingInChar_.isEmpty()) return;
  const std::optional<BleCharacteristic> c = central_->characteristic(characteristic);
  if (!c || !c->notifies) return;
  const int32_t handle = nextHandle_++;
  noteStep("notifications");
  const PendingConnect request = *pending_;
  log(QStringLiteral("[ble %1] connect request %2 reached %3")
          .arg(device)
          .arg(request.reqId)
          .arg(pendingSteps_.join(QStringLiteral(", "))));
  links_.insert(handle, Link{device, pendingInChar_, pendingOutChar_});
  handleOfPeripheral_.insert(device, handle);
  everLinked_.insert(device);
  const QString in = pendingInChar_;
  pendingInChar_.clear();
  pendingOutChar_.clear();
  pending_.reset();
  pendingLinked_ = false;
  pendingSteps_.clear();
  const int32_t length = central_->maximumWriteLength(in);
  if (engine_.onConnected != nullptr) engine_.onConnected(request.reqId, handle, length, 1);
}

void BleTransport::valueUpdated(const QString& device, const QString& characteristic,
                                const QByteArray& value) {
  const std::optional<int32_t> handle = handleOf(device);
  if (!handle) return;
  const Link& link = links_[*handle];
  if (link.outChar != characteristic || engine_.onNotify == nullptr) return;
  engine_.onNotify(*handle, reinterpret_cast<const uint8_t*>(value.constData()),
                   static_cast<int32_t>(value.size()));
}

void BleTransport::readyToWrite(const QString& device) {
  const std::optional<int32_t> handle = handleOf(device);
  if (handle && engine_.onWriteReady != nullptr) engine_.onWriteReady(*handle);
}

void BleTransport::armOtherAppsCheck(bool replacing) {
  if (otherAppsCheckArmed_ && !replacing) return;
  otherAppsCheckArmed_ = true;
  const int64_t generation = ++otherAppsCheckGeneration_;
  const int64_t interval =
      clock_->nowMs() < fastChecksUntil_ ? kFastCheckInterval : kOtherAppsCheckInterval;
  later(interval * 1000, [this, generation] { otherAppsCheck(generation); });
}

void BleTransport::otherAppsCheck(int64_t generation) {
  if (generation != otherAppsCheckGeneration_) return;
  otherAppsCheckArmed_ = false;
  if (!wantScan_ || !poweredOn()) return;
  QStringList held = meshDevicesHeldByOtherApps();
  held.sort();
  if (!reportedOtherApps_ || *reportedOtherApps_ != held) {
    reportedOtherApps_ = held;
    log(held.isEmpty()
            ? QStringLiteral("[ble] no mesh device is connected to this computer outside Lumora")
            : QStringLiteral("[ble] mesh devices connected to this computer outside Lumora: ") +
                  held.join(QStringLiteral(", ")));
  }
  freeOrphans(held);
  armOtherAppsCheck(false);
}

QStringList BleTransport::meshDevicesHeldByOtherApps() const {
  if (!poweredOn()) return {};
  QStringList held;
  const QStringList connected = central_->connectedDevices(
      {Uuids::proxyService, Uuids::provisioningService, Uuids::meshFlexService});
  for (const QString& device : connected) {
    if (handleOfPeripheral_.contains(device)) continue;
    if (pendingLinked_ && pending_ && pending_->deviceId == device) continue;
    if (!held.contains(device)) held.append(device);
  }
  return held;
}

void BleTransport::freeOrphans(const QStringList& held) {
  for (auto it = orphansTried_.begin(); it != orphansTried_.end();) {
    it = held.contains(*it) ? std::next(it) : orphansTried_.erase(it);
  }
  if (!centralStarted_) return;
  QStringList candidates;
  for (const QString& device : held) {
    if (everLinked_.contains(device) && !orphansTried_.contains(device)) candidates.append(device);
  }
  candidates.sort();
  for (const QString& device : candidates) {
    if (pending_ && pending_->deviceId == device) continue;
    if (!discovered_.contains(device) && !central_->knows(device)) continue;
    orphansTried_.insert(device);
    orphansBeingFreed_.insert(device);
    discovered_.insert(device);
    log(QStringLiteral("[ble %1] connected to this computer outside Lumora, after this app lost "
                       "its link; this app ends the link, so that the light advertises again")
            .arg(device));
    // BlueZ ends a connection on request whoever made it; no connection of our own is needed.
    hangUp(device);
    later(kConnectTimeout * 1000, [this, device] {
      if (!orphansBeingFreed_.remove(device)) return;
      orphansHungUp_.remove(device);
      log(QStringLiteral("[ble %1] no result from BlueZ in 12 s; this app stops its try to end the "
                         "link")
              .arg(device));
    });
  }
}

}  // namespace lumora::app::ble
