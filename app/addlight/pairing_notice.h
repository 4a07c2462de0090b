// The route from an engine flow's notification to the store that registered for it. The engine
// calls the store's trampoline on its own thread, or on the main thread inside an app call; the
// trampoline calls `notice`, which only queues the refresh for the main thread's next turn.
#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <cstdint>
#include <utility>

#include "app/engine/main_thread.h"

namespace lumora::app {

template <class Store>
class PairingNotice {
 public:
  // The flow's set-callback function, null when the engine lacks it.
  using SetCallback = void (*)(void (*)(void));

  // Main thread: registers `trampoline` (which calls `notice`) when the engine has the function.
  static void attach(Store* store, SetCallback set, void (*trampoline)(void)) {
    if (set == nullptr) return;
    target() = store;
    set(trampoline);
  }
  static void detach(const Store* store, SetCallback set) {
    if (set != nullptr && target() == store) set(nullptr);
  }
  static void notice() {
    postToMain([] {
      if (Store* store = target()) store->refreshFromNative();
    });
  }

 private:
  static QPointer<Store>& target() {
    static QPointer<Store> store;
    return store;
  }
};

// A flow's engine number as its state; idle (0) outside the table, whose last case is `failed`.
template <class State>
State stateFromRaw(int32_t raw) {
  if (raw < 0 || raw > static_cast<int32_t>(State::failed)) return State{};
  return static_cast<State>(raw);
}

// The QML singleton of a store is its process-wide instance, which QML never deletes.
template <class Store>
Store* qmlInstance(Store& store) {
  QQmlEngine::setObjectOwnership(&store, QQmlEngine::CppOwnership);
  return &store;
}

// Assigns a refreshed value; true when it changed, so the caller sends its notify signal.
template <class T>
bool assignChanged(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace lumora::app
