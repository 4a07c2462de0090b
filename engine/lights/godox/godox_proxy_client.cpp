#include "engine/lights/godox/godox_proxy_client.h"

#include "engine/lights/godox/godox_payload.h"

namespace lumora::godox {

core::Task<void> SendPowerTwice(IGodoxSender& sender, std::uint16_t destination, bool on,
                                core::CancellationToken token) {
  const Frame frame = GodoxPayload::Power(on);
  co_await sender.SendAccessAsync(destination, kGodoxOpcode, frame, token);
  // No pause of our own: the client's write interval spaces the two.
  co_await sender.SendAccessAsync(destination, kGodoxOpcode, frame, token);
}

}  // namespace lumora::godox
