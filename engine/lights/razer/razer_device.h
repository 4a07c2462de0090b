// The endpoint by which the provider and the connection name one Razer light.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <string>

namespace lumora::razer {

struct RazerDevice {
  static constexpr std::int32_t kControlPort = 10003;

  std::string Name;
  boost::asio::ip::address Address;
  std::int32_t Port = kControlPort;

  friend bool operator==(const RazerDevice&, const RazerDevice&) = default;
};

}  // namespace lumora::razer
