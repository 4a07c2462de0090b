/*
 * Gives each send outcome its log name; a value outside the enum, such as a cast 7, becomes
 * "Unknown".
 */
#include "engine/lights/litra/litra_ack.h"

namespace lumora::litra {

std::string_view ToString(LitraAck ack) {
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

}  // namespace lumora::litra
