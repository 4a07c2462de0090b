/*
 * Both operations first await TurnAsync, then forward to the inner link while the returned lease
 * stays in their coroutine frame, so the next caller's turn comes only after the exchange has
 * ended or thrown. The gate orders whole exchanges; the mutex guards just the time stamp and is
 * never held across a co_await.
 */
#include "engine/lights/litra/paced_litra_link.h"

#include "engine/base/runtime/delay.h"
#include "engine/core/model/argument_error.h"

namespace lumora::litra {

PacedLitraLink::PacedLitraLink(std::shared_ptr<ILitraLink> inner, core::IClock& clock)
    : inner_(std::move(inner)), clock_(clock) {
  if (!inner_) throw core::ArgumentNullError("inner");
}

core::Task<core::AsyncGate::Lease> PacedLitraLink::TurnAsync(core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  std::optional<core::TimePoint> last;
  {
    std::lock_guard lock(mu_);
    last = last_start_;
  }
  if (last) {
    // With the last start at 100 ms and now at 125 ms, 15 ms are left; after a 60 ms exchange the
    // result is negative and nothing is awaited.
    const core::Duration left = *last + kSpacing - clock_.Now();
    if (left > core::Duration::zero()) co_await core::Delay(clock_, left, token);
  }
  {
    std::lock_guard lock(mu_);
    // The clock is read again after the wait, so the next gap counts from the actual start.
    last_start_ = clock_.Now();
  }
  co_return lease;
}

core::Task<LitraAck> PacedLitraLink::SendReportAsync(Report report, core::CancellationToken token) {
  core::AsyncGate::Lease turn = co_await TurnAsync(token);
  co_return co_await inner_->SendReportAsync(std::move(report), token);
}

core::Task<std::optional<Report>> PacedLitraLink::QueryReportAsync(Report request,
                                                                   core::CancellationToken token) {
  core::AsyncGate::Lease turn = co_await TurnAsync(token);
  co_return co_await inner_->QueryReportAsync(std::move(request), token);
}

core::Task<void> PacedLitraLink::DisposeAsync() { co_await inner_->DisposeAsync(); }

}  // namespace lumora::litra
