// How a report the device sent relates to the request that is waiting for an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/lights/litra/i_litra_link.h"

namespace lumora::litra {

enum class HidppReplyKind : int { None = 0, Error = 1, Busy = 2, Reply = 3 };

struct HidppReply {
  static constexpr std::uint8_t kHidpp10Error = 0x8F;
  static constexpr std::uint8_t kHidpp20Error = 0xFF;
  static constexpr std::uint8_t kBusyCode = 8;

  // `length` is how many bytes of `reply` were received.
  static HidppReplyKind Classify(std::span<const std::uint8_t> request,
                                 std::span<const std::uint8_t> reply, std::size_t length);
  // Reply is Acknowledged, Busy is Busy, Error is Rejected, no match is NoReply.
  static LitraAck ToAck(HidppReplyKind kind);
};

}  // namespace lumora::litra
