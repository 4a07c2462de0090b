// The address of one Elgato network light as discovery, the app's browse feed or a sweep found it.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>

namespace lumora::elgato {

struct ElgatoDevice {
  static constexpr int kDefaultPort = 9123;

  std::string Name;
  boost::asio::ip::address Address;
  int Port = kDefaultPort;
  std::optional<int> BoardType;                // mDNS TXT "dt"
  std::optional<std::string> AdvertisedModel;  // mDNS TXT "md"
  std::optional<std::string> ProtocolVersion;  // mDNS TXT "pv"

  // "http://" + address (IPv6 in brackets) + ":" + port + "/elgato/".
  std::string BaseUri() const;
  // The address in its text form.
  std::string AddressText() const { return Address.to_string(); }

  friend bool operator==(const ElgatoDevice&, const ElgatoDevice&) = default;
};

}  // namespace lumora::elgato
