// The app's claims on the lights' links: while a claim is held every link stays up. Each claim
// is a token, counted from 1 and never reused.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "engine/core/links/light_link_activity.h"

namespace lumora::facade {

class LightClaims {
 public:
  // The keeper must outlive the claims.
  explicit LightClaims(core::LightLinkActivity& links) : links_(links) {}

  // Claims every link until the token is released.
  std::int64_t Claim();
  // Releasing an unknown or released token does nothing.
  void Release(std::int64_t token);

 private:
  core::LightLinkActivity& links_;
  std::mutex mu_;  // the tokens only; the keeper is never called under it
  std::map<std::int64_t, core::LightLinkActivity::ClaimHandle> claims_;
  std::int64_t last_ = 0;
};

}  // namespace lumora::facade
