/*
 * Turns the transport's radio reports into a notice that shows while Bluetooth is unavailable and
 * the user has not dismissed it. Reports arrive on the transport's thread and are queued to the
 * store's own, where they replace the stored state. A dismissal is written through to the engine
 * setting and cleared when the radio reports that it is on.
 */
#include "app/stores/bluetooth_notice_store.h"

#include <QMetaObject>
#include <QPointer>

#include "app/engine/native_lib.h"
#include "app/platform/ble/ble_transport.h"

namespace lumora::app {

using ble::RadioState;

BluetoothNoticeStore& BluetoothNoticeStore::shared() {
  static auto* store = new BluetoothNoticeStore(NativeLib::shared(), ble::BleTransport::shared());
  return *store;
}

BluetoothNoticeStore::BluetoothNoticeStore(const NativeLib& lib, ble::BleTransport& transport,
                                           QObject* parent)
    : QObject(parent),
      lib_(lib),
      dismissed_(lib.getSettingBool(NativeLib::SettingKey::bluetoothNoticeDismissed, false)) {
  // The observer runs on the transport's thread; the state is taken to this one.
  transport.observeRadio(
      [self = QPointer<BluetoothNoticeStore>(this)](std::optional<RadioState> state) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, state] {
              if (self) self->radioChanged(state);
            },
            Qt::QueuedConnection);
      });
}

bool BluetoothNoticeStore::unavailable(std::optional<RadioState> state) {
  // An empty optional equals none of these, so no notice shows before the first report; unknown
  // and resetting do not count as unavailable either.
  return state == RadioState::unsupported || state == RadioState::unauthorized ||
         state == RadioState::poweredOff;
}

bool BluetoothNoticeStore::isShowing() const { return unavailable(radio_) && !dismissed_; }

QString BluetoothNoticeStore::message() const {
  switch (radio_.value_or(RadioState::unknown)) {
    case RadioState::unsupported:
      return QStringLiteral(
          "This computer has no Bluetooth, so Bluetooth lights can't be reached.");
    case RadioState::unauthorized:
      return QStringLiteral(
          "Bluetooth access is off. Allow Lumora to use Bluetooth in your system's Bluetooth "
          "settings.");
    // Covers poweredOff, and also unknown, resetting and poweredOn, for which isShowing() is
    // false.
    default:
      return QStringLiteral("Bluetooth is off. Turn it on to control Bluetooth lights.");
  }
}

void BluetoothNoticeStore::radioChanged(std::optional<RadioState> state) {
  const bool changedRadio = state != radio_;
  radio_ = state;
  // A dismissal loaded from an earlier run is cleared here too when the first report is on. One
  // signal covers both the radio and the dismissal, hence the return before the second emit.
  if (state == RadioState::poweredOn && dismissed_) {
    dismissed_ = false;
    lib_.setSettingBool(NativeLib::SettingKey::bluetoothNoticeDismissed, false);
    emit changed();
    return;
  }
  if (changedRadio) emit changed();
}

void BluetoothNoticeStore::dismiss() {
  if (!unavailable(radio_)) return;
  dismissed_ = true;
  lib_.setSettingBool(NativeLib::SettingKey::bluetoothNoticeDismissed, true);
  emit changed();
}

}  // namespace lumora::app
