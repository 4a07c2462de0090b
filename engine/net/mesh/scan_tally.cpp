/*
 * Keeps scan counters behind one mutex and turns them into a log line. Saw counts adverts and
 * Judged counts identity verdicts independently, so the two groups need not add up to each other.
 * TakeIfDue formats and clears them in one locked step, so no count falls between two lines.
 */
#include "engine/net/mesh/scan_tally.h"

#include <fmt/format.h>

#include <cmath>

namespace lumora::mesh {

// Reading the clock here relies on clock_ being declared before start_, since members are
// initialised in declaration order.
ScanTally::ScanTally(bool per_light, core::IClock& clock)
    : per_light_(per_light), clock_(clock), start_(clock.Now()) {}

void ScanTally::Saw(const net::MeshAdvertisement& a, bool from_this_light) {
  std::lock_guard lock(mu_);
  ++adverts_;
  if (from_this_light) ++from_light_;
  switch (a.kind) {
    case net::MeshNodeKind::Unprovisioned:
      ++unprovisioned_;
      break;
    case net::MeshNodeKind::Provisioned:
      ++provisioned_;
      break;
    default:
      ++unknown_;
  }
  // Counted on top of the kind, so restored adverts are also part of one of the three kinds.
  if (a.is_restored_link) ++restored_;
}

void ScanTally::Judged(MeshIdentityVerdict verdict) {
  std::lock_guard lock(mu_);
  if (verdict == MeshIdentityVerdict::Ours) {
    ++ours_;
  } else if (verdict == MeshIdentityVerdict::Foreign) {
    ++foreign_;
  } else {
    ++none_;
  }
}

// The caller holds mu_; locking it again here would deadlock, as the mutex is not recursive.
void ScanTally::ResetLocked() {
  adverts_ = from_light_ = provisioned_ = unprovisioned_ = unknown_ = restored_ = 0;
  ours_ = foreign_ = none_ = 0;
  start_ = clock_.Now();
}

std::optional<std::string> ScanTally::TakeIfDue(bool force) {
  std::lock_guard lock(mu_);
  const core::Duration elapsed = clock_.Now() - start_;
  // The counters stay untouched when no line is due.
  if (!force && elapsed < kPeriod) return std::nullopt;
  const auto seconds =
      static_cast<long long>(std::llround(std::chrono::duration<double>(elapsed).count()));
  std::string line = fmt::format(
      "scan in the last {} s: {} mesh adverts ({} provisioned, {} unprovisioned, {} unknown kind, "
      "{} restored)",
      seconds, adverts_, provisioned_, unprovisioned_, unknown_, restored_);
  if (per_light_) line += fmt::format(", {} from this light", from_light_);
  line += fmt::format("; identity: {} ours, {} foreign, {} none", ours_, foreign_, none_);
  ResetLocked();
  return line;
}

void ScanTally::Restart() {
  std::lock_guard lock(mu_);
  ResetLocked();
}

}  // namespace lumora::mesh
