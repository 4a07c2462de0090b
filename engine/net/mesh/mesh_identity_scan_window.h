// Folds the identity verdicts of one scan for a proxy node of one mesh and keeps a fallback node
// for when no advert carried an identity at all. Thread-safe; holds its lock only for the
// assignments of one call.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/net/mesh/mesh_network_identity.h"

namespace lumora::mesh {

struct FoldResult {
  MeshIdentityVerdict verdict = MeshIdentityVerdict::None;
  // The first foreign, or the first no-identity, verdict of this scan.
  bool first = false;
};

template <class TCandidate>
class MeshIdentityScanWindow {
 public:
  explicit MeshIdentityScanWindow(std::shared_ptr<const MeshNetworkIdentity> identity)
      : identity_(std::move(identity)) {
    if (!identity_) throw std::invalid_argument("identity");
  }

  FoldResult Fold(MeshIdentityVerdict verdict) {
    std::lock_guard lock(mu_);
    switch (verdict) {
      case MeshIdentityVerdict::Ours:
        identity_seen_ = true;
        return {verdict, false};
      case MeshIdentityVerdict::Foreign: {
        identity_seen_ = true;
        const bool first = !foreign_reported_;
        foreign_reported_ = true;
        return {verdict, first};
      }
      default: {
        const bool first = !none_reported_;
        none_reported_ = true;
        return {MeshIdentityVerdict::None, first};
      }
    }
  }

  // A node-identity advert that does not match this stored node counts as no identity.
  FoldResult ClassifyStoredNode(ByteView service_data, std::uint16_t unicast) {
    MeshIdentityVerdict verdict = identity_->Classify(service_data);
    if (verdict == MeshIdentityVerdict::None &&
        identity_->Classify(service_data, unicast) == MeshIdentityVerdict::Ours) {
      verdict = MeshIdentityVerdict::Ours;
    }
    return Fold(verdict);
  }

  void RememberFallback(TCandidate candidate, bool preferred) {
    std::lock_guard lock(mu_);
    if (!fallback_ || (!fallback_preferred_ && preferred)) {
      fallback_ = std::move(candidate);
      fallback_preferred_ = preferred;
    }
  }

  // Refused once any advert of the scan carried this mesh's identity or a foreign one.
  std::optional<TCandidate> TryTakeFallback() {
    std::lock_guard lock(mu_);
    if (!fallback_ || identity_seen_) return std::nullopt;
    return fallback_;
  }

 private:
  const std::shared_ptr<const MeshNetworkIdentity> identity_;
  std::mutex mu_;
  bool identity_seen_ = false;
  bool foreign_reported_ = false;
  bool none_reported_ = false;
  bool fallback_preferred_ = false;
  std::optional<TCandidate> fallback_;
};

}  // namespace lumora::mesh
