// One open conversation with one Litra device. Everything above the transport reaches a device
// only through a link.
#pragma once

#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/litra/hidpp_report.h"
#include "engine/lights/litra/litra_ack.h"

namespace lumora::litra {

class ILitraLink {
 public:
  virtual ~ILitraLink() = default;

  // Sends one report and waits for its acknowledgement. A token already cancelled gives
  // OperationCanceled without touching the device. Device failures come back as the task's
  // failure (hid::HidIoError, hid::HidTimeoutError, LitraLinkDisposedError).
  virtual core::Task<LitraAck> SendReportAsync(Report report, core::CancellationToken token) = 0;
  // Sends one request and gives the bytes of its reply; none when no reply came, or the device
  // answered with an error or busy. Cancellation and failures as for SendReportAsync.
  virtual core::Task<std::optional<Report>> QueryReportAsync(Report request,
                                                             core::CancellationToken token) = 0;
  // Closes the device; later operations fail with LitraLinkDisposedError.
  virtual core::Task<void> DisposeAsync() = 0;
};

}  // namespace lumora::litra
