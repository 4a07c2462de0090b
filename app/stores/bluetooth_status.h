// Where Bluetooth stands for this app, for onboarding: whether BlueZ lets the app use it, and
// whether the radio is off. BlueZ asks the user nothing, so access is whatever it answered and
// `requestAccess` answers at once. Follows the transport's state changes. Main thread.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "app/platform/ble/ble_central.h"

namespace lumora::app {

namespace ble {
class BleTransport;
}

class BluetoothStatus : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRefused READ isRefused NOTIFY isRefusedChanged)
  Q_PROPERTY(bool isAllowed READ isAllowed NOTIFY isAllowedChanged)
  Q_PROPERTY(bool isOff READ isOff NOTIFY isOffChanged)

 public:
  static BluetoothStatus& shared();
  explicit BluetoothStatus(ble::BleTransport& transport, QObject* parent = nullptr);

  bool isRefused() const { return refused_; }
  bool isAllowed() const { return allowed_; }
  bool isOff() const { return off_; }
  // Looks at the last state BlueZ answered.
  void read();
  void requestAccess(const std::function<void()>& answer);

 signals:
  void isRefusedChanged();
  void isAllowedChanged();
  void isOffChanged();

 private:
  void stateChanged(int raw);

  std::optional<int> state_;
  bool refused_ = false;
  bool allowed_ = false;
  bool off_ = false;
};

}  // namespace lumora::app
