#include "engine/lights/elgato/elgato_device.h"

#include <fmt/format.h>

namespace lumora::elgato {

std::string ElgatoDevice::BaseUri() const {
  const std::string host = Address.is_v6() ? "[" + Address.to_string() + "]" : Address.to_string();
  return fmt::format("http://{}:{}/elgato/", host, Port);
}

std::string ElgatoDevice::ToString() const {
  return fmt::format(
      "ElgatoDevice {{ Name = {}, Address = {}, Port = {}, BoardType = {}, AdvertisedModel = {}, "
      "ProtocolVersion = {} }}",
      Name, Address.to_string(), Port, BoardType ? std::to_string(*BoardType) : "",
      AdvertisedModel.value_or(""), ProtocolVersion.value_or(""));
}

}  // namespace lumora::elgato
