// The debug switches behind "Mock hardware" and "Mock pairing": the engine's mock lights and
// mock pairing flows.
#pragma once

#include <QObject>

#include "app/engine/native_lib.h"

namespace lumora::app {

// The value is a copy taken from the engine at construction; afterwards only setEnabled changes
// it.
class MockHardwareStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
 public:
  // Built on the first call over the shared binder; later calls return the same object.
  static MockHardwareStore& shared();
  explicit MockHardwareStore(const NativeLib& native, QObject* parent = nullptr);
  bool enabled() const { return enabled_; }
  // Emits last, so a slot on enabledChanged runs after the engine has been told.
  void setEnabled(bool on);
  void toggle() { setEnabled(!enabled_); }
 signals:
  void enabledChanged();

 private:
  // Held by reference, so the binder must outlive the store.
  const NativeLib& native_;
  bool enabled_;
};

class MockPairingStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
 public:
  static MockPairingStore& shared();
  explicit MockPairingStore(const NativeLib& native, QObject* parent = nullptr);
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
 signals:
  void enabledChanged();

 private:
  const NativeLib& native_;
  bool enabled_;
};

}  // namespace lumora::app
