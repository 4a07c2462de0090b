/*
 * Turns each claim on the lights' links into a numbered token and keeps the claim's handle in a
 * map until that token is released.
 */
#include "engine/facade/light_claims.h"

#include <utility>

namespace lumora::facade {

std::int64_t LightClaims::Claim() {
  core::LightLinkActivity::ClaimHandle claim = links_.ClaimAllLights();
  std::lock_guard lock(mu_);
  const std::int64_t token = ++last_;
  claims_.emplace(token, std::move(claim));
  return token;
}

void LightClaims::Release(std::int64_t token) {
  core::LightLinkActivity::ClaimHandle claim;
  {
    std::lock_guard lock(mu_);
    auto it = claims_.find(token);
    if (it == claims_.end()) return;
    // Moved out so the handle outlives the lock and its map entry; a second release finds no
    // entry.
    claim = std::move(it->second);
    claims_.erase(it);
  }
  claim.Dispose();
}

}  // namespace lumora::facade
