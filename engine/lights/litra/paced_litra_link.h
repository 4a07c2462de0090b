// Paces every link to one device: operations run one at a time, and each starts at least 40 ms
// after the one before it started. Callers queue without blocking a thread; a slow exchange adds
// no further gap after it. The light writer and the backlight writer of one Beam LX share one.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/clock.h"
#include "engine/lights/litra/i_litra_link.h"

namespace lumora::litra {

class PacedLitraLink final : public ILitraLink {
 public:
  static constexpr std::chrono::milliseconds kSpacing{40};

  // The clock must outlive the link. A null inner link is an argument error naming "inner".
  PacedLitraLink(std::shared_ptr<ILitraLink> inner, core::IClock& clock);

  core::Task<LitraAck> SendReportAsync(Report report, core::CancellationToken token) override;
  core::Task<std::optional<Report>> QueryReportAsync(Report request,
                                                     core::CancellationToken token) override;
  // Disposes the inner link; operations queued behind the one in progress then fail as disposed.
  core::Task<void> DisposeAsync() override;

 private:
  // Waits for the turn and the gap; the lease is the turn.
  core::Task<core::AsyncGate::Lease> TurnAsync(core::CancellationToken token);

  const std::shared_ptr<ILitraLink> inner_;
  core::IClock& clock_;
  core::AsyncGate gate_;
  std::mutex mu_;
  std::optional<core::TimePoint> last_start_;
};

}  // namespace lumora::litra
