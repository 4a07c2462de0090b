/*
 * Runs each write-and-read exchange with a Litra device as one blocking job and hands the outcome
 * back to the awaiting caller. Sending and querying share that exchange and differ in how they
 * translate its result. Disposal takes the same executor and lock, and a later exchange throws.
 */
#include "engine/lights/litra/blocking_litra_link.h"

#include "engine/net/hid/blocking_call.h"

namespace lumora::litra {

core::Task<LitraAck> BlockingLitraLink::SendReportAsync(Report report,
                                                        core::CancellationToken token) {
  // The token counts up to here; an exchange that has begun runs to its end.
  token.ThrowIfCancellationRequested();
  const Exchanged result = co_await ExchangeAsync(std::move(report));
  co_return HidppReply::ToAck(result.kind);
}

core::Task<std::optional<Report>> BlockingLitraLink::QueryReportAsync(
    Report request, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  Exchanged result = co_await ExchangeAsync(std::move(request));
  // Any kind other than a reply, silence included, comes out as no report.
  if (result.kind != HidppReplyKind::Reply) co_return std::nullopt;
  co_return std::move(result.bytes);
}

core::Task<BlockingLitraLink::Exchanged> BlockingLitraLink::ExchangeAsync(Report request) {
  co_return co_await hid::RunBlocking(blocking_,
                                      [self = shared_from_this(), request = std::move(request)] {
                                        return self->Exchange(request);
                                      });
}

core::Task<void> BlockingLitraLink::DisposeAsync() {
  co_await hid::RunBlocking(blocking_, [self = shared_from_this()] {
    std::lock_guard lock(self->mu_);
    self->disposed_ = true;
    self->CloseLocked();
  });
}

BlockingLitraLink::Exchanged BlockingLitraLink::Exchange(const Report& request) {
  std::lock_guard lock(mu_);
  // Checked under the lock, because a job queued before disposal can run after it and would open
  // the device again.
  if (disposed_) throw LitraLinkDisposedError();
  try {
    OpenLocked();
    WriteLocked(request);
    for (int i = 0; i < kMaxReads; ++i) {
      std::optional<std::pair<Report, std::size_t>> read = ReadLocked();
      if (!read) return {};
      const HidppReplyKind kind = HidppReply::Classify(request, read->first, read->second);
      if (kind != HidppReplyKind::None) return {kind, std::move(read->first)};
    }
    return {};
  } catch (...) {
    CloseLocked();
    throw;
  }
}

}  // namespace lumora::litra
