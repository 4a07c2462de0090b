// Where and how to reach one Tuya light: the exact input of a session. Its text form never shows
// the local key.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>

#include "engine/lights/tuya/tuya_version.h"

namespace lumora::tuya {

struct TuyaEndpoint {
  boost::asio::ip::address Address;
  std::string DevId;
  std::string LocalKey;
  TuyaVersion Version = TuyaVersion::V33;
  // The light needs the query form with an explicit data-point list.
  bool Device22 = false;

  std::string ToString() const;
  friend bool operator==(const TuyaEndpoint&, const TuyaEndpoint&) = default;
};

}  // namespace lumora::tuya
