// The outcome of sending one report to a Litra device.
#pragma once

#include <string_view>

namespace lumora::litra {

enum class LitraAck : int { Acknowledged = 0, Busy = 1, Rejected = 2, NoReply = 3 };

// The names the log shows: "Acknowledged", "Busy", "Rejected", "NoReply".
std::string_view ToString(LitraAck ack);

}  // namespace lumora::litra
