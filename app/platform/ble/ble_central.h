// The Bluetooth LE central the transport drives: one adapter's radio state, scanning, and the GATT
// client operations of its devices. A backend (BlueZ over D-Bus) and the simulated central of the
// tests implement it. Every call and every delegate callback happens on the transport's thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumora::app::ble {

// The raw numbers are what the transport reports and posts.
enum class RadioState : int {
  unknown = 0,
  resetting = 1,
  unsupported = 2,
  unauthorized = 3,
  poweredOff = 4,
  poweredOn = 5,
};

enum class PeripheralState : int {
  disconnected = 0,
  connecting = 1,
  connected = 2,
  disconnecting = 3
};

// A failed operation as the Bluetooth stack named it.
struct BleError {
  QString name;  // a D-Bus error name on BlueZ
  QString message;
  // The text the transport's log lines carry.
  QString describe() const { return name + ": " + message; }
};

// One advertisement (or a change of what a device advertises). UUIDs are lower-case 128-bit texts.
struct BleAdvertisement {
  QString deviceId;
  std::optional<QString> name;
  int rssi = 0;
  QStringList services;
  QMap<QString, QByteArray> serviceData;
  // Company id little-endian, then the data; empty when the device sent none.
  QByteArray manufacturer;
};

struct BleService {
  QString id;  // unique within the central (an object path on BlueZ)
  QString uuid;
};

struct BleCharacteristic {
  QString id;
  QString uuid;
  bool writeWithoutResponse = false;
  bool notifies = false;  // notifications are on now
};

class BleCentral {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void radioChanged(RadioState state) = 0;
    // Only while a scan is on.
    virtual void advertised(const BleAdvertisement& advertisement) = 0;
    // The device is connected at radio level (by anyone).
    virtual void connected(const QString& device) = 0;
    virtual void failedToConnect(const QString& device, const BleError& error) = 0;
    virtual void disconnected(const QString& device, const std::optional<BleError>& error) = 0;
    virtual void servicesDiscovered(const QString& device,
                                    const std::optional<BleError>& error) = 0;
    virtual void characteristicsDiscovered(const QString& device, const QString& service,
                                           const std::optional<BleError>& error) = 0;
    virtual void notifyStateChanged(const QString& device, const QString& characteristic,
                                    const std::optional<BleError>& error) = 0;
    virtual void valueUpdated(const QString& device, const QString& characteristic,
                              const QByteArray& value) = 0;
    // A write finished, so another may be sent.
    virtual void readyToWrite(const QString& device) = 0;
  };

  virtual ~BleCentral() = default;
  virtual void setDelegate(Delegate* delegate) = 0;
  // Starts following the stack; the radio state is known once it answered.
  virtual void start() = 0;
  virtual RadioState state() const = 0;
  virtual void startScan() = 0;
  virtual void stopScan() = 0;
  // Whether the stack knows this device (it can be connected).
  virtual bool knows(const QString& device) const = 0;
  virtual PeripheralState peripheralState(const QString& device) const = 0;
  virtual void connect(const QString& device) = 0;
  virtual void cancelConnection(const QString& device) = 0;
  virtual void discoverServices(const QString& device) = 0;
  // In the device's order.
  virtual QList<BleService> services(const QString& device) const = 0;
  virtual void discoverCharacteristics(const QString& device, const QString& service) = 0;
  virtual QList<BleCharacteristic> characteristics(const QString& service) const = 0;
  virtual std::optional<BleCharacteristic> characteristic(const QString& id) const = 0;
  virtual void startNotify(const QString& characteristic) = 0;
  // False while a write of this device is in flight.
  virtual bool canWrite(const QString& device) const = 0;
  virtual void write(const QString& device, const QString& characteristic, const QByteArray& bytes,
                     bool withResponse) = 0;
  // The longest value one write of this characteristic carries.
  virtual int maximumWriteLength(const QString& characteristic) const = 0;
  // Devices connected to this computer that offer one of these services.
  virtual QStringList connectedDevices(const QStringList& serviceUuids) const = 0;
};

// The 128-bit text of a Bluetooth 16-bit UUID ("1827" → "00001827-0000-1000-8000-00805f9b34fb").
inline QString uuid16(const char* hex4) {
  return QStringLiteral("0000%1-0000-1000-8000-00805f9b34fb")
      .arg(QLatin1String(hex4).toString().toLower());
}

}  // namespace lumora::app::ble
