/*
 * Asks the providers one after another and stops at the first that reports the light removed, so
 * later ones are not called.
 */
#include "engine/core/model/light_removal_service.h"

namespace lumora::core {

LightRemovalService::LightRemovalService(
    std::vector<std::shared_ptr<IRemovableLightProvider>> providers)
    : providers_(std::move(providers)) {
  // Null entries are dropped here because RemoveAsync dereferences each provider without a check.
  std::erase(providers_, nullptr);
}

Task<bool> LightRemovalService::RemoveAsync(std::string light_id) {
  for (const auto& provider : providers_) {
    if (co_await provider->TryRemoveLightAsync(light_id)) co_return true;
  }
  co_return false;
}

}  // namespace lumora::core
