#include "engine/lights/kit/light_polls.h"

#include <utility>

#include "engine/base/runtime/cancel_outcome.h"

namespace lumora::lights::kit {

void LightPolls::Start(core::TaskScope& scope, const std::string& id, core::Task<void> poll,
                       core::CancellationToken token, const std::string& name) {
  {
    std::lock_guard lock(mu_);
    if (!running_.insert(id).second) return;
  }
  if (!scope.Start(Run(id, std::move(poll), std::move(token)), name)) {
    std::lock_guard lock(mu_);
    running_.erase(id);
  }
}

std::size_t LightPolls::Ended() const {
  std::lock_guard lock(mu_);
  return ended_;
}

core::Task<void> LightPolls::Run(std::string id, core::Task<void> poll,
                                 core::CancellationToken token) {
  if (co_await core::EndedUnlessCancelled(slots_.AcquireAsync(token))) {
    co_await std::move(poll);
    slots_.Release();
  }
  std::lock_guard lock(mu_);
  running_.erase(id);
  ++ended_;
}

}  // namespace lumora::lights::kit
