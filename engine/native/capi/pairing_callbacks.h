// The app's pairing callbacks, one slot per pairing family: a plain function pointer, replaced by
// each registration and switched off by a null one. Every change of the family's real or mock
// flow is posted to the facade's callback strand, so the app never runs inside an engine lock or
// on a flow's thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/facade/pairing_registry.h"

namespace lumora::capi {

class PairingCallbacks {
 public:
  using Notify = void (*)();

  // The registry must outlive the callbacks.
  PairingCallbacks(facade::PairingRegistry& registry, core::Executor strand);
  PairingCallbacks(const PairingCallbacks&) = delete;
  PairingCallbacks& operator=(const PairingCallbacks&) = delete;

  // The first registration for a family starts following its flows. Throws
  // std::invalid_argument for a family nobody registered.
  void Set(std::string_view family, Notify callback);
  // Calls the family's callback now, on this thread; the caller holds no engine lock.
  void NotifyNow(std::string_view family);

 private:
  // Shared with the posted calls, which may run after the callbacks are gone.
  struct Slot {
    std::atomic<Notify> callback{nullptr};
  };

  facade::PairingRegistry& registry_;
  const core::Executor strand_;
  std::mutex mu_;  // the slot table's own lock
  std::map<std::string, std::shared_ptr<Slot>, std::less<>> slots_;
  std::vector<core::Subscription> subscriptions_;
};

}  // namespace lumora::capi
