/*
 * Drives Bluetooth LE through BlueZ's D-Bus objects and reports to a delegate. start() subscribes
 * to BlueZ's signals and then loads a snapshot of its objects into objects_, which maps object
 * path to interface to properties. The signal handlers keep that cache current, and queries such
 * as services() and peripheralState() answer from it without a bus call. Commands go out
 * asynchronously through send(), and many outcomes reach the delegate from a later property change
 * instead of the reply. Small sets of device ids remember what is in progress and what has been
 * announced, so that replies and signals arriving in either order agree.
 */
#include "app/platform/ble/bluez_central.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMetaObject>
#include <algorithm>

namespace lumora::app::ble {
namespace {

const QString kService = QStringLiteral("org.bluez");
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kGattService = "org.bluez.GattService1";
constexpr const char* kGattCharacteristic = "org.bluez.GattCharacteristic1";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The Device1 properties whose change is an advertisement.
const QStringList kAdvertised = {"RSSI", "ManufacturerData", "ServiceData", "UUIDs", "Name"};

// Accepts both forms a dictionary can take in a message: a raw argument still to be demarshalled,
// or a map that Qt has already converted.
QVariantMap mapOf(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) {
    QVariantMap map;
    value.value<QDBusArgument>() >> map;
    return map;
  }
  return value.toMap();
}

QVariant unwrap(const QVariant& value) {
  if (value.canConvert<QDBusVariant>()) return value.value<QDBusVariant>().variant();
  return value;
}

// Handles a byte array that is wrapped in a variant, still raw, or already plain, so callers need
// not know which form arrived.
QByteArray bytesOf(const QVariant& value) {
  const QVariant v = unwrap(value);
  if (v.canConvert<QDBusArgument>()) {
    QByteArray bytes;
    v.value<QDBusArgument>() >> bytes;
    return bytes;
  }
  return v.toByteArray();
}

// Nested dictionaries arrive as raw D-Bus arguments; they are read once, into plain values:
// manufacturer data as the company id little-endian followed by its data (the first entry),
// service data as a map from lower-case UUID to bytes.
void normalise(QVariantMap& props) {
  auto manufacturer = props.find(QStringLiteral("ManufacturerData"));
  if (manufacturer != props.end() && manufacturer->canConvert<QDBusArgument>()) {
    // The const matters: on a non-const QDBusArgument, beginMapEntry() and endMapEntry() pick the
    // overloads that write an argument instead of reading one.
    const QDBusArgument arg = manufacturer->value<QDBusArgument>();
    QByteArray out;
    arg.beginMap();
    bool first = true;
    while (!arg.atEnd()) {
      quint16 company = 0;
      QDBusVariant data;
      arg.beginMapEntry();
      arg >> company >> data;
      arg.endMapEntry();
      // Later entries are still read to the end, because the cursor must reach the end of the map
      // before endMap(). Only their values are dropped.
      if (!first) continue;
      first = false;
      // Low byte first: company 0x1234 with data 01 02 becomes 34 12 01 02.
      out.append(static_cast<char>(company & 0xFF));
      out.append(static_cast<char>(company >> 8));
      out.append(bytesOf(data.variant()));
    }
    arg.endMap();
    *manufacturer = out;
  }
  auto service = props.find(QStringLiteral("ServiceData"));
  if (service != props.end() && service->canConvert<QDBusArgument>()) {
    const QDBusArgument arg = service->value<QDBusArgument>();
    QVariantMap out;
    arg.beginMap();
    while (!arg.atEnd()) {
      QString uuid;
      QDBusVariant data;
      arg.beginMapEntry();
      arg >> uuid >> data;
      arg.endMapEntry();
      out.insert(uuid.toLower(), bytesOf(data.variant()));
    }
    arg.endMap();
    *service = out;
  }
  // Unlike the entries above, this one is converted without testing its form first, since
  // bytesOf() passes a plain byte array through unchanged.
  auto value = props.find(QStringLiteral("Value"));
  if (value != props.end()) *value = bytesOf(*value);
  for (const char* list : {"UUIDs", "Flags"}) {
    auto it = props.find(QLatin1String(list));
    if (it != props.end() && it->canConvert<QDBusArgument>()) {
      QStringList items;
      it->value<QDBusArgument>() >> items;
      *it = items;
    }
  }
  // Object paths become plain strings so that properties such as a service's Device or a
  // characteristic's Service can be compared directly with the keys of objects_.
  for (auto it = props.begin(); it != props.end(); ++it) {
    if (it->canConvert<QDBusObjectPath>()) *it = it->value<QDBusObjectPath>().path();
  }
}

// Reads one object's dictionary of interface name to properties, normalising each property map so
// that nothing raw enters the cache. The argument's cursor must stand at the start of that
// dictionary; load() calls this in the middle of a map entry, right after reading the path.
QMap<QString, QVariantMap> interfacesOf(const QDBusArgument& arg) {
  QMap<QString, QVariantMap> interfaces;
  arg.beginMap();
  while (!arg.atEnd()) {
    QString name;
    QVariantMap props;
    arg.beginMapEntry();
    arg >> name >> props;
    arg.endMapEntry();
    normalise(props);
    interfaces.insert(name, props);
  }
  arg.endMap();
  return interfaces;
}

BleError errorOf(const QDBusMessage& reply) {
  return BleError{reply.errorName(), reply.errorMessage()};
}

}  // namespace

BluezCentral::BluezCentral(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

BluezCentral::~BluezCentral() = default;

// Does not touch the system bus yet. The connection passed here is a placeholder that start()
// replaces once it sees systemBus_, so start() has to run before any other call that uses the bus.
std::unique_ptr<BluezCentral> BluezCentral::onSystemBus() {
  auto central = std::make_unique<BluezCentral>(QDBusConnection(QString()));
  central->systemBus_ = true;
  return central;
}

// Makes the device id used throughout the class by dropping the colons and upper-casing, so
// "aa:bb:0c" becomes "AABB0C". Ids are compared as exact strings, so a caller must pass them in
// this form.
QString BluezCentral::deviceIdOf(const QString& address) {
  QString id = address;
  id.remove(QLatin1Char(':'));
  return id.toUpper();
}

void BluezCentral::start() {
  // A second call would subscribe every slot again and create another service watcher.
  if (started_) return;
  started_ = true;
  if (systemBus_) bus_ = QDBusConnection::systemBus();
  // The empty object path matches signals from any object. The slots are looked up by name and
  // signature at run time, so renaming one without changing its string here still compiles but no
  // longer receives the signal. Subscribing before load() means that a change made after the
  // snapshot is taken is not missed.
  bus_.connect(kService, QString(), kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(onInterfacesAdded(QDBusMessage)));
  bus_.connect(kService, QString(), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(onInterfacesRemoved(QDBusMessage)));
  bus_.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(onPropertiesChanged(QDBusMessage)));
  watcher_ = new QDBusServiceWatcher(
      kService, bus_,
      QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
      this);
  // QObject:: is spelled out because this class has its own connect(), which hides the inherited
  // one. A BlueZ restart triggers a fresh load(), as the cache was emptied when the service went
  // away.
  QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { load(); });
  QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                   [this] { bluezGone(); });
  load();
}

void BluezCentral::send(const QDBusMessage& message,
                        std::function<void(const QDBusMessage&)> done) {
  // The watcher is a child of this object and the handler uses this object as its context, so
  // destroying the central drops pending replies and their captured pointers are never used
  // afterwards.
  auto* watch = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
  QObject::connect(watch, &QDBusPendingCallWatcher::finished, this,
                   [watch, done = std::move(done)] {
                     // Deletion is deferred because this handler runs inside the watcher's own
                     // signal, and the reply is still read from it on the next line. An empty done
                     // means the caller ignores the outcome, errors included.
                     watch->deleteLater();
                     if (done) done(watch->reply());
                   });
}

QDBusMessage BluezCentral::call(const QString& path, const char* interface,
                                const char* method) const {
  return QDBusMessage::createMethodCall(kService, path, QLatin1String(interface),
                                        QLatin1String(method));
}

// Replaces the whole cache with BlueZ's current objects. An access-denied error makes the radio
// unauthorized; any other error leaves an empty cache, which updateRadio() turns into unsupported.
// Devices in the snapshot that are already connected are not announced here; connect() does that
// when asked for one.
void BluezCentral::load() {
  send(call(QStringLiteral("/"), kObjectManager, "GetManagedObjects"),
       [this](const QDBusMessage& reply) {
         if (reply.type() == QDBusMessage::ErrorMessage) {
           denied_ = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied");
           objects_.clear();
           updateRadio();
           return;
         }
         denied_ = false;
         QMap<QString, Interfaces> objects;
         const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
         arg.beginMap();
         while (!arg.atEnd()) {
           QDBusObjectPath path;
           arg.beginMapEntry();
           arg >> path;
           objects.insert(path.path(), interfacesOf(arg));
           arg.endMapEntry();
         }
         arg.endMap();
         objects_ = objects;
         updateRadio();
       });
}

void BluezCentral::bluezGone() {
  // Has to be collected before the cache is cleared, because the answer is computed from it.
  const QStringList connected = connectedDevices({});
  objects_.clear();
  denied_ = false;
  updateRadio();
  for (const QString& device : connected) {
    // Only devices announced as connected get a disconnection, so the delegate sees matched pairs.
    // They come after the radio change sent by updateRadio().
    if (announced_.remove(device) && delegate_ != nullptr) delegate_->disconnected(device, {});
  }
}

// Recomputes the adapter and the radio state from the cache. The first path in sorted order that
// has an adapter interface wins, so hci0 is taken before hci1. A denied load outranks everything
// else, and no adapter means unsupported.
void BluezCentral::updateRadio() {
  QString adapter;
  for (auto it = objects_.cbegin(); it != objects_.cend(); ++it) {
    if (it->contains(QLatin1String(kAdapter))) {
      adapter = it.key();
      break;
    }
  }
  // Stored before the early return below, so a switch to another adapter takes effect even when
  // the radio state stays the same.
  adapter_ = adapter;
  RadioState next = RadioState::unsupported;
  if (denied_) {
    next = RadioState::unauthorized;
  } else if (!adapter.isEmpty()) {
    next = property(adapter, kAdapter, "Powered").toBool() ? RadioState::poweredOn
                                                           : RadioState::poweredOff;
  }
  if (next == state_) return;
  state_ = next;
  // Losing power ends the scan on this side too. After power returns, advertisements are not
  // reported until startScan() is called again.
  if (state_ != RadioState::poweredOn) scanning_ = false;
  if (delegate_ != nullptr) delegate_->radioChanged(state_);
}

// A missing object, interface or property yields an invalid QVariant, which converts to false, 0
// or an empty string. Callers rely on this to pass an empty path for an unknown device.
QVariant BluezCentral::property(const QString& path, const char* interface,
                                const char* name) const {
  return objects_.value(path).value(QLatin1String(interface)).value(QLatin1String(name));
}

// Does nothing without an adapter. The flag is set at once, without waiting for replies, since it
// is what lets deviceChanged() pass advertisements on. The filter is sent first so that it is in
// place when discovery begins.
void BluezCentral::startScan() {
  if (adapter_.isEmpty()) return;
  scanning_ = true;
  QDBusMessage filter = call(adapter_, kAdapter, "SetDiscoveryFilter");
  filter << QVariantMap{{QStringLiteral("Transport"), QStringLiteral("le")},
                        {QStringLiteral("DuplicateData"), true}};
  send(filter, {});
  send(call(adapter_, kAdapter, "StartDiscovery"), {});
}

void BluezCentral::stopScan() {
  if (!scanning_) return;
  scanning_ = false;
  if (!adapter_.isEmpty()) send(call(adapter_, kAdapter, "StopDiscovery"), {});
}

// Searches the cached devices for a matching address and returns an empty string when the id is
// unknown.
QString BluezCentral::devicePath(const QString& device) const {
  for (auto it = objects_.cbegin(); it != objects_.cend(); ++it) {
    const auto d = it->constFind(QLatin1String(kDevice));
    if (d == it->cend()) continue;
    if (deviceIdOf(d->value(QStringLiteral("Address")).toString()) == device) return it.key();
  }
  return {};
}

// Walks up the object path until it meets a device, so a characteristic such as
// ".../dev_X/service0001/char0002" resolves to the device two levels above it. The device must
// still be in the cache.
QString BluezCentral::deviceOfPath(const QString& path) const {
  for (QString p = path; !p.isEmpty(); p = p.left(p.lastIndexOf(QLatin1Char('/')))) {
    const QVariant address = property(p, kDevice, "Address");
    if (address.isValid()) return deviceIdOf(address.toString());
    // Without a slash, lastIndexOf() gives -1 and left(-1) returns the whole string, so the loop
    // would never end.
    if (!p.contains(QLatin1Char('/'))) break;
  }
  return {};
}

bool BluezCentral::knows(const QString& device) const { return !devicePath(device).isEmpty(); }

// The cached Connected property decides first; the two progress sets only refine it. A disconnect
// in progress therefore shows only while the link is still up, and a connect in progress only
// while it is down.
PeripheralState BluezCentral::peripheralState(const QString& device) const {
  const QString path = devicePath(device);
  const bool connected = property(path, kDevice, "Connected").toBool();
  if (connected) {
    return disconnecting_.contains(device) ? PeripheralState::disconnecting
                                           : PeripheralState::connected;
  }
  return connecting_.contains(device) ? PeripheralState::connecting : PeripheralState::disconnected;
}

// Both the reply to Connect and the Connected property change lead here, in either order. The set
// lets the first one through and swallows the second, until a disconnection removes the device
// again.
void BluezCentral::announceConnected(const QString& device) {
  if (announced_.contains(device)) return;
  announced_.insert(device);
  if (delegate_ != nullptr) delegate_->connected(device);
}

// An unknown device is ignored without a callback. A successful reply announces the connection
// only if the cache already shows it; otherwise the later property change does so through
// deviceChanged().
void BluezCentral::connect(const QString& device) {
  const QString path = devicePath(device);
  if (path.isEmpty()) return;
  connecting_.insert(device);
  send(call(path, kDevice, "Connect"), [this, device, path](const QDBusMessage& reply) {
    connecting_.remove(device);
    // BlueZ reports this as an error, but the caller's goal is met, so it counts as success.
    const bool already = reply.errorName() == QLatin1String("org.bluez.Error.AlreadyConnected");
    if (reply.type() == QDBusMessage::ErrorMessage && !already) {
      if (delegate_ != nullptr) delegate_->failedToConnect(device, errorOf(reply));
      return;
    }
    // A device already connected (by the system) changes no property.
    if (property(path, kDevice, "Connected").toBool() || already) announceConnected(device);
  });
}

// The reply only ends the disconnecting state. The delegate hears of the disconnection from the
// Connected property change, or from the device's removal.
void BluezCentral::cancelConnection(const QString& device) {
  const QString path = devicePath(device);
  if (path.isEmpty()) return;
  disconnecting_.insert(device);
  send(call(path, kDevice, "Disconnect"),
       [this, device](const QDBusMessage&) { disconnecting_.remove(device); });
}

// BlueZ resolves services by itself after connecting, so no request is sent. If that has already
// happened the answer is queued, so the delegate is not called back from inside this call.
// Otherwise the device waits in awaitingServices_ until deviceChanged() sees ServicesResolved
// become true.
void BluezCentral::discoverServices(const QString& device) {
  const QString path = devicePath(device);
  if (property(path, kDevice, "ServicesResolved").toBool()) {
    QMetaObject::invokeMethod(
        this,
        [this, device] {
          if (delegate_ != nullptr) delegate_->servicesDiscovered(device, std::nullopt);
        },
        Qt::QueuedConnection);
    return;
  }
  awaitingServices_.insert(device);
}

QList<BleService> BluezCentral::services(const QString& device) const {
  const QString path = devicePath(device);
  QList<BleService> out;
  // Without this, an unknown device would match any service lacking a Device property, since both
  // sides would be empty strings.
  if (path.isEmpty()) return out;
  for (auto it = objects_.cbegin(); it != objects_.cend(); ++it) {
    const auto s = it->constFind(QLatin1String(kGattService));
    if (s == it->cend() || s->value(QStringLiteral("Device")).toString() != path) continue;
    out.append(BleService{it.key(), s->value(QStringLiteral("UUID")).toString().toLower()});
  }
  return out;  // object paths follow BlueZ's attribute handles
}

// The characteristics are already in the cache, so nothing is asked of BlueZ. The queued callback
// keeps the result asynchronous, as callers of discoverServices() also see it.
void BluezCentral::discoverCharacteristics(const QString& device, const QString& service) {
  QMetaObject::invokeMethod(
      this,
      [this, device, service] {
        if (delegate_ != nullptr)
          delegate_->characteristicsDiscovered(device, service, std::nullopt);
      },
      Qt::QueuedConnection);
}

// The id is the characteristic's object path. Returns nothing if the path is unknown or belongs to
// another kind of object.
std::optional<BleCharacteristic> BluezCentral::characteristic(const QString& id) const {
  const auto object = objects_.constFind(id);
  if (object == objects_.cend()) return std::nullopt;
  const auto c = object->constFind(QLatin1String(kGattCharacteristic));
  if (c == object->cend()) return std::nullopt;
  return BleCharacteristic{id, c->value(QStringLiteral("UUID")).toString().toLower(),
                           c->value(QStringLiteral("Flags"))
                               .toStringList()
                               .contains(QStringLiteral("write-without-response")),
                           c->value(QStringLiteral("Notifying")).toBool()};
}

QList<BleCharacteristic> BluezCentral::characteristics(const QString& service) const {
  QList<BleCharacteristic> out;
  for (auto it = objects_.cbegin(); it != objects_.cend(); ++it) {
    const auto c = it->constFind(QLatin1String(kGattCharacteristic));
    if (c == it->cend() || c->value(QStringLiteral("Service")).toString() != service) continue;
    if (auto one = characteristic(it.key())) out.append(*one);
  }
  return out;
}

// The device is looked up now and captured, so the reply can name it even if the object has left
// the cache by then.
void BluezCentral::startNotify(const QString& characteristicId) {
  const QString device = deviceOfPath(characteristicId);
  send(call(characteristicId, kGattCharacteristic, "StartNotify"),
       [this, device, characteristicId](const QDBusMessage& reply) {
         if (delegate_ == nullptr) return;
         if (reply.type() == QDBusMessage::ErrorMessage) {
           // On success, the state is reported here only when the cache already shows Notifying,
           // as when notifications were on beforehand and no property will change. Otherwise
           // characteristicChanged() reports it once the flag turns true.
           delegate_->notifyStateChanged(device, characteristicId, errorOf(reply));
         } else if (property(characteristicId, kGattCharacteristic, "Notifying").toBool()) {
           delegate_->notifyStateChanged(device, characteristicId, std::nullopt);
         }
       });
}

// "request" asks the peripheral to acknowledge the write, "command" does not. In both cases
// readyToWrite() follows BlueZ's reply, whether that reply is a success or an error.
void BluezCentral::write(const QString& device, const QString& characteristicId,
                         const QByteArray& bytes, bool withResponse) {
  QDBusMessage message = call(characteristicId, kGattCharacteristic, "WriteValue");
  message << bytes
          << QVariantMap{{QStringLiteral("type"),
                          withResponse ? QStringLiteral("request") : QStringLiteral("command")}};
  writing_.insert(device);
  send(message, [this, device](const QDBusMessage&) {
    writing_.remove(device);
    if (delegate_ != nullptr) delegate_->readyToWrite(device);
  });
}

int BluezCentral::maximumWriteLength(const QString& characteristicId) const {
  const QVariant mtu = property(characteristicId, kGattCharacteristic, "MTU");
  // An ATT write spends 3 bytes of the MTU on its header, so an MTU of 247 leaves 244. With the
  // property absent, or 3 or less, the result is 20, which is what the smallest LE MTU of 23
  // allows.
  if (mtu.isValid() && mtu.toInt() > 3) return mtu.toInt() - 3;
  return 20;
}

// An empty filter accepts every connected device. Otherwise one matching UUID is enough, taken
// either from the device's own UUIDs list or from its resolved GATT services, ignoring case.
QStringList BluezCentral::connectedDevices(const QStringList& serviceUuids) const {
  QStringList out;
  for (auto it = objects_.cbegin(); it != objects_.cend(); ++it) {
    const auto d = it->constFind(QLatin1String(kDevice));
    if (d == it->cend() || !d->value(QStringLiteral("Connected")).toBool()) continue;
    bool offers = serviceUuids.isEmpty();
    for (const QString& uuid : d->value(QStringLiteral("UUIDs")).toStringList()) {
      if (serviceUuids.contains(uuid, Qt::CaseInsensitive)) offers = true;
    }
    for (const BleService& s :
         services(deviceIdOf(d->value(QStringLiteral("Address")).toString()))) {
      if (serviceUuids.contains(s.uuid, Qt::CaseInsensitive)) offers = true;
    }
    if (offers) out.append(deviceIdOf(d->value(QStringLiteral("Address")).toString()));
  }
  return out;
}

// Built from the merged cache, not from the latest change alone, so an update that carries only
// RSSI still yields the name, services and data seen earlier.
BleAdvertisement BluezCentral::advertisementOf(const QString& path) const {
  const QVariantMap d = objects_.value(path).value(QLatin1String(kDevice));
  BleAdvertisement ad;
  ad.deviceId = deviceIdOf(d.value(QStringLiteral("Address")).toString());
  if (d.contains(QStringLiteral("Name"))) ad.name = d.value(QStringLiteral("Name")).toString();
  // 127 is what a stack reports for a strength it does not know.
  ad.rssi = d.contains(QStringLiteral("RSSI")) ? d.value(QStringLiteral("RSSI")).toInt() : 127;
  for (const QString& uuid : d.value(QStringLiteral("UUIDs")).toStringList()) {
    ad.services.append(uuid.toLower());
  }
  const QVariantMap data = d.value(QStringLiteral("ServiceData")).toMap();
  for (auto it = data.cbegin(); it != data.cend(); ++it) {
    ad.serviceData.insert(it.key().toLower(), it->toByteArray());
  }
  ad.manufacturer = d.value(QStringLiteral("ManufacturerData")).toByteArray();
  return ad;
}

// Merges into an existing entry, since BlueZ may add interfaces to a path in several steps. The
// cache is updated before deviceChanged() runs, because that reads the device's address from it.
void BluezCentral::onInterfacesAdded(const QDBusMessage& message) {
  const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
  const Interfaces added = interfacesOf(message.arguments().value(1).value<QDBusArgument>());
  Interfaces& object = objects_[path];
  for (auto it = added.cbegin(); it != added.cend(); ++it) object.insert(it.key(), it.value());
  if (added.contains(QLatin1String(kAdapter))) updateRadio();
  if (added.contains(QLatin1String(kDevice))) {
    deviceChanged(path, added.value(QLatin1String(kDevice)), true);
  }
}

void BluezCentral::onInterfacesRemoved(const QDBusMessage& message) {
  const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
  const QStringList removed = message.arguments().value(1).toStringList();
  // Both facts are taken before the interfaces are erased, as the address and the device interface
  // are gone from the cache afterwards.
  const QString device = deviceOfPath(path);
  const bool wasDevice = objects_.value(path).contains(QLatin1String(kDevice));
  auto object = objects_.find(path);
  if (object == objects_.end()) return;
  for (const QString& name : removed) object->remove(name);
  if (object->isEmpty()) objects_.erase(object);
  if (removed.contains(QLatin1String(kAdapter))) updateRadio();
  // The order of the conditions matters: the device leaves announced_ even when there is no
  // delegate to tell.
  if (wasDevice && removed.contains(QLatin1String(kDevice)) && announced_.remove(device) &&
      delegate_ != nullptr) {
    delegate_->disconnected(device, std::nullopt);
  }
}

void BluezCentral::onPropertiesChanged(const QDBusMessage& message) {
  const QString path = message.path();
  const QString interface = message.arguments().value(0).toString();
  QVariantMap changed = mapOf(message.arguments().value(1));
  // Wrappers come off first, because normalise() tests each value directly for a raw argument.
  for (auto it = changed.begin(); it != changed.end(); ++it) *it = unwrap(*it);
  normalise(changed);
  auto object = objects_.find(path);
  // Changes to an object or interface that is not cached are dropped; a partial entry would
  // otherwise look like a complete one.
  if (object == objects_.end() || !object->contains(interface)) return;
  QVariantMap& props = (*object)[interface];
  for (auto it = changed.cbegin(); it != changed.cend(); ++it) props.insert(it.key(), it.value());
  // The third argument lists properties that were invalidated without a new value. They leave the
  // cache but are not in changed, so an RSSI that merely disappears does not count as an
  // advertisement.
  for (const QString& name : message.arguments().value(2).toStringList()) props.remove(name);
  if (interface == QLatin1String(kAdapter)) {
    if (path == adapter_) updateRadio();
  } else if (interface == QLatin1String(kDevice)) {
    deviceChanged(path, changed, false);
  } else if (interface == QLatin1String(kGattCharacteristic)) {
    characteristicChanged(path, changed);
  }
}

// Turns a cached change into delegate calls; the cache must already hold the new values. With
// added set, the device counts as advertising whatever it carries, and its Connected value is not
// treated as a transition.
void BluezCentral::deviceChanged(const QString& path, const QVariantMap& changed, bool added) {
  const QString device = deviceOfPath(path);
  if (device.isEmpty() || delegate_ == nullptr) return;
  if (scanning_) {
    const bool advertises =
        added || std::any_of(kAdvertised.cbegin(), kAdvertised.cend(),
                             [&](const QString& name) { return changed.contains(name); });
    if (advertises) delegate_->advertised(advertisementOf(path));
  }
  const auto connected = changed.constFind(QStringLiteral("Connected"));
  if (connected != changed.cend() && !added) {
    if (connected->toBool()) {
      announceConnected(device);
    } else {
      // A pending service discovery ends with the link, so a later connection does not answer a
      // request made during this one.
      awaitingServices_.remove(device);
      writing_.remove(device);
      if (announced_.remove(device)) delegate_->disconnected(device, std::nullopt);
    }
  }
  const auto resolved = changed.constFind(QStringLiteral("ServicesResolved"));
  // remove() is true only if discoverServices() was waiting, so each wait is answered once and
  // unrequested resolutions stay silent.
  if (resolved != changed.cend() && resolved->toBool() && awaitingServices_.remove(device)) {
    delegate_->servicesDiscovered(device, std::nullopt);
  }
}

// Reports Notifying only when it turns true; a change to false produces no callback. Each change
// that carries Value is passed on as received data.
void BluezCentral::characteristicChanged(const QString& path, const QVariantMap& changed) {
  const QString device = deviceOfPath(path);
  if (delegate_ == nullptr) return;
  const auto notifying = changed.constFind(QStringLiteral("Notifying"));
  if (notifying != changed.cend() && notifying->toBool()) {
    delegate_->notifyStateChanged(device, path, std::nullopt);
  }
  const auto value = changed.constFind(QStringLiteral("Value"));
  if (value != changed.cend()) delegate_->valueUpdated(device, path, value->toByteArray());
}

}  // namespace lumora::app::ble
