// One open conversation with one Litra device, its answer to a report and its failure once
// disposed. Everything above the transport reaches a device only through a link.
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/litra/hidpp_report.h"

namespace lumora::litra {

// The outcome of sending one report.
enum class LitraAck : int { Acknowledged = 0, Busy = 1, Rejected = 2, NoReply = 3 };

// The names the log shows: "Acknowledged", "Busy", "Rejected", "NoReply".
constexpr std::string_view ToString(LitraAck ack) {
  switch (ack) {
    case LitraAck::Acknowledged:
      return "Acknowledged";
    case LitraAck::Busy:
      return "Busy";
    case LitraAck::Rejected:
      return "Rejected";
    case LitraAck::NoReply:
      return "NoReply";
  }
  return "Unknown";
}

// An operation on a link that was disposed.
class LitraLinkDisposedError : public std::logic_error {
 public:
  LitraLinkDisposedError() : std::logic_error("The Litra link has been disposed.") {}
};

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
