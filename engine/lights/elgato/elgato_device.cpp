#include "engine/lights/elgato/elgato_device.h"

#include <fmt/format.h>

#include "engine/net/http/url_host.h"

namespace lumora::elgato {

std::string ElgatoDevice::BaseUri() const {
  return fmt::format("http://{}:{}/elgato/", http::UrlHost(Address), Port);
}

}  // namespace lumora::elgato
