// The central over BlueZ's D-Bus interfaces (org.bluez: ObjectManager, Adapter1, Device1,
// GattService1, GattCharacteristic1) on one bus connection, normally the system bus. It mirrors
// BlueZ's objects from GetManagedObjects and their signals, uses the first adapter, and turns
// property changes into the central's callbacks. Created and used on the transport's thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <memory>

#include "app/platform/ble/ble_central.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace lumora::app::ble {

class BluezCentral final : public QObject, public BleCentral {
  Q_OBJECT

 public:
  explicit BluezCentral(QDBusConnection bus, QObject* parent = nullptr);
  // On the system bus, which is first reached by `start`.
  static std::unique_ptr<BluezCentral> onSystemBus();
  ~BluezCentral() override;

  void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
  void start() override;
  RadioState state() const override { return state_; }
  void startScan() override;
  void stopScan() override;
  bool knows(const QString& device) const override;
  PeripheralState peripheralState(const QString& device) const override;
  void connect(const QString& device) override;
  void cancelConnection(const QString& device) override;
  void discoverServices(const QString& device) override;
  QList<BleService> services(const QString& device) const override;
  void discoverCharacteristics(const QString& device, const QString& service) override;
  QList<BleCharacteristic> characteristics(const QString& service) const override;
  std::optional<BleCharacteristic> characteristic(const QString& id) const override;
  void startNotify(const QString& characteristic) override;
  bool canWrite(const QString& device) const override { return !writing_.contains(device); }
  void write(const QString& device, const QString& characteristic, const QByteArray& bytes,
             bool withResponse) override;
  int maximumWriteLength(const QString& characteristic) const override;
  QStringList connectedDevices(const QStringList& serviceUuids) const override;

  // The device id of a BlueZ address ("AA:BB:CC:DD:EE:FF" → "AABBCCDDEEFF").
  static QString deviceIdOf(const QString& address);

 private slots:
  void onInterfacesAdded(const QDBusMessage& message);
  void onInterfacesRemoved(const QDBusMessage& message);
  void onPropertiesChanged(const QDBusMessage& message);

 private:
  using Interfaces = QMap<QString, QVariantMap>;

  void load();
  void bluezGone();
  void updateRadio();
  void deviceChanged(const QString& path, const QVariantMap& changed, bool added);
  void characteristicChanged(const QString& path, const QVariantMap& changed);
  QString devicePath(const QString& device) const;
  QString deviceOfPath(const QString& path) const;
  QVariant property(const QString& path, const char* interface, const char* name) const;
  BleAdvertisement advertisementOf(const QString& path) const;
  void announceConnected(const QString& device);
  QDBusMessage call(const QString& path, const char* interface, const char* method) const;
  // Sends `message` and hands the reply (or error) to `done` on this thread.
  void send(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done);

  QDBusConnection bus_;
  bool systemBus_ = false;
  Delegate* delegate_ = nullptr;
  QDBusServiceWatcher* watcher_ = nullptr;
  bool started_ = false;
  RadioState state_ = RadioState::unknown;
  bool denied_ = false;
  QMap<QString, Interfaces> objects_;
  QString adapter_;
  bool scanning_ = false;
  QSet<QString> connecting_;
  QSet<QString> disconnecting_;
  QSet<QString> announced_;
  QSet<QString> awaitingServices_;
  QSet<QString> writing_;
};

}  // namespace lumora::app::ble
