#include "engine/lights/elgato/elgato_device.h"

#include <fmt/format.h>

namespace lumora::elgato {

std::string ElgatoDevice::BaseUri() const {
  const std::string host = Address.is_v6() ? "[" + Address.to_string() + "]" : Address.to_string();
  return fmt::format("http://{}:{}/elgato/", host, Port);
}

}  // namespace lumora::elgato
