// The app's subnet-scan callback: a plain function pointer, replaced by each registration and
// switched off by a null one. Every change of the scan's busy flag, error text or saved subnets is
// posted to the facade's callback strand, so the app never runs inside an engine lock or on the
// scan's thread.
#pragma once

#include <atomic>
#include <memory>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/facade/subnet_scan.h"

namespace lumora::capi {

class SubnetCallback {
 public:
  using Notify = void (*)();

  // The scan must outlive the callback.
  SubnetCallback(facade::SubnetScan& scan, core::Executor strand);
  SubnetCallback(const SubnetCallback&) = delete;
  SubnetCallback& operator=(const SubnetCallback&) = delete;

  void Set(Notify callback);

 private:
  // Shared with the posted calls, which may run after the callback is gone.
  struct Slot {
    std::atomic<Notify> callback{nullptr};
  };

  const std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
  const core::Executor strand_;
  core::Subscription subscription_;
};

}  // namespace lumora::capi
