/*
 * Repeats a report while the device answers busy and passes on whatever answer ends the loop.
 */
#include "engine/lights/litra/litra_command.h"

#include "engine/base/runtime/delay.h"
#include "engine/core/model/argument_error.h"

namespace lumora::litra {

core::Task<LitraAck> LitraCommand::SendAsync(std::shared_ptr<ILitraLink> link, Report report,
                                             core::IClock& clock, core::CancellationToken token) {
  if (!link) throw core::ArgumentNullError("link");
  LitraAck ack = co_await link->SendReportAsync(report, token);
  // Only Busy is repeated; other answers return at once. Cancelling the token also ends the wait
  // between two sends.
  for (int retries = 0; ack == LitraAck::Busy && retries < kMaxRetries; ++retries) {
    co_await core::Delay(clock, kRetryGap, token);
    ack = co_await link->SendReportAsync(report, token);
  }
  co_return ack;
}

}  // namespace lumora::litra
