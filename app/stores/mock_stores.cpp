/*
 * Mirrors two engine switches as Qt properties: each store reads its switch once, when it is
 * built, then passes changes on to the engine and announces them. A function absent from the
 * engine's table reads as off, and a change then stays in the store alone.
 */
#include "app/stores/mock_stores.h"

namespace lumora::app {

MockHardwareStore& MockHardwareStore::shared() {
  static MockHardwareStore instance(NativeLib::shared());
  return instance;
}

MockHardwareStore::MockHardwareStore(const NativeLib& native, QObject* parent)
    : QObject(parent),
      native_(native),
      enabled_(native.table().lm_mock_hardware_enabled != nullptr &&
               native.table().lm_mock_hardware_enabled() != 0) {}

void MockHardwareStore::setEnabled(bool on) {
  // Setting the value already held neither calls the engine nor emits, so a control that writes
  // back what it read stops here.
  if (on == enabled_) return;
  enabled_ = on;
  if (native_.table().lm_mock_hardware_set != nullptr) native_.table().lm_mock_hardware_set(on);
  emit enabledChanged();
}

MockPairingStore& MockPairingStore::shared() {
  static MockPairingStore instance(NativeLib::shared());
  return instance;
}

MockPairingStore::MockPairingStore(const NativeLib& native, QObject* parent)
    : QObject(parent),
      native_(native),
      enabled_(native.table().lm_mock_pairing_enabled != nullptr &&
               native.table().lm_mock_pairing_enabled() != 0) {}

void MockPairingStore::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (native_.table().lm_mock_pairing_set != nullptr) native_.table().lm_mock_pairing_set(on);
  emit enabledChanged();
}

}  // namespace lumora::app
