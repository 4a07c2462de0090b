/*
 * Matches a received report to the waiting request by its header bytes, then maps the match to an
 * acknowledgement. The two error forms are tested before the plain reply.
 */
#include "engine/lights/litra/hidpp_reply.h"

#include <algorithm>

#include "engine/lights/litra/hidpp_report.h"

namespace lumora::litra {

HidppReplyKind HidppReply::Classify(std::span<const std::uint8_t> request,
                                    std::span<const std::uint8_t> reply, std::size_t length) {
  length = std::min(length, reply.size());
  // Bytes 2 and 3 of both reports are read below.
  if (length < 4 || request.size() < 4) return HidppReplyKind::None;
  if (reply[0] != HidppReport::kLongReportId) return HidppReplyKind::None;
  if (length >= 5) {
    // Errors echo the request one byte later: for request 11 FF 06 1C, the report 11 FF FF 06 1C
    // 08 is Busy, and with 05 at the end it is Error.
    const bool about_request = reply[3] == request[2] && reply[4] == request[3];
    if (reply[2] == kHidpp10Error && about_request) return HidppReplyKind::Error;
    if (reply[2] == kHidpp20Error && about_request) {
      return length >= 6 && reply[5] == kBusyCode ? HidppReplyKind::Busy : HidppReplyKind::Error;
    }
  }
  if (reply[2] == request[2] && reply[3] == request[3]) return HidppReplyKind::Reply;
  return HidppReplyKind::None;
}

LitraAck HidppReply::ToAck(HidppReplyKind kind) {
  switch (kind) {
    case HidppReplyKind::Reply:
      return LitraAck::Acknowledged;
    case HidppReplyKind::Busy:
      return LitraAck::Busy;
    case HidppReplyKind::Error:
      return LitraAck::Rejected;
    case HidppReplyKind::None:
      break;
  }
  return LitraAck::NoReply;
}

}  // namespace lumora::litra
