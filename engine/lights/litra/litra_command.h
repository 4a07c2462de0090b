// One command to a Litra device, sent again while the device answers busy.
#pragma once

#include <chrono>
#include <memory>

#include "engine/base/runtime/clock.h"
#include "engine/lights/litra/i_litra_link.h"

namespace lumora::litra {

struct LitraCommand {
  static constexpr int kMaxRetries = 20;
  static constexpr std::chrono::milliseconds kRetryGap{5};

  // Sends the report; while the answer is Busy, waits 5 ms on `clock` and sends it again, at
  // most 20 more times. Gives the last answer: a device that stays busy gets 21 sends and Busy.
  static core::Task<LitraAck> SendAsync(std::shared_ptr<ILitraLink> link, Report report,
                                        core::IClock& clock, core::CancellationToken token);
};

}  // namespace lumora::litra
