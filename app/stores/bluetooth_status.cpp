/*
 * Derives three flags, access refused, access allowed and radio off, from the last state the
 * transport signalled. Each signal is queued to this object's thread and stored, and a flag's own
 * signal goes out only when that flag changes.
 */
#include "app/stores/bluetooth_status.h"

#include "app/platform/ble/ble_transport.h"

namespace lumora::app {

using ble::RadioState;

BluetoothStatus& BluetoothStatus::shared() {
  static auto* status = new BluetoothStatus(ble::BleTransport::shared());
  return *status;
}

BluetoothStatus::BluetoothStatus(ble::BleTransport& transport, QObject* parent) : QObject(parent) {
  connect(&transport, &ble::BleTransport::stateDidChange, this, &BluetoothStatus::stateChanged,
          Qt::QueuedConnection);
}

void BluetoothStatus::stateChanged(int raw) {
  state_ = raw;
  const bool off = raw == static_cast<int>(RadioState::poweredOff);
  if (off != off_) {
    off_ = off;
    emit isOffChanged();
  }
  read();
}

void BluetoothStatus::read() {
  // Access is refused when BlueZ denied the app; allowed once it answered with the radio.
  const int raw = state_.value_or(static_cast<int>(RadioState::unknown));
  const bool refused = raw == static_cast<int>(RadioState::unauthorized);
  // Unknown and unsupported set neither flag, so isAllowed and isRefused can both be false, but
  // never both true.
  const bool allowed = raw == static_cast<int>(RadioState::resetting) ||
                       raw == static_cast<int>(RadioState::poweredOff) ||
                       raw == static_cast<int>(RadioState::poweredOn);
  if (refused != refused_) {
    refused_ = refused;
    emit isRefusedChanged();
  }
  if (allowed != allowed_) {
    allowed_ = allowed;
    emit isAllowedChanged();
  }
}

void BluetoothStatus::requestAccess(const std::function<void()>& answer) {
  // The flags are brought up to date first, so the callback can read them; it runs before this
  // call returns.
  read();
  if (answer) answer();
}

}  // namespace lumora::app
