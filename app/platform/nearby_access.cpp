/*
 * Answers local-network requests and checks within the call itself, with no waiting and no later
 * callback.
 */
#include "app/platform/nearby_access.h"

namespace lumora::app {

bool NearbyAccess::requested_ = false;

bool NearbyAccess::localNetworkRequested() { return requested_; }

void NearbyAccess::requestLocalNetwork(const std::function<void()>& answer) {
  requested_ = true;
  if (answer) answer();
}

void LocalNetworkCheck::start() {
  if (!done_) return;
  auto done = std::move(done_);
  // Cleared before the call, so a start from inside the callback does nothing.
  done_ = nullptr;
  done(PermissionAnswer::allowed);
}

}  // namespace lumora::app
