#include "engine/lights/godox/godox_proxy_client.h"

#include "engine/lights/godox/godox_payload.h"

namespace lumora::godox {

namespace {

mesh::MeshProxyClientOptions Fixed(mesh::MeshProxyClientOptions options) {
  options.log_tag = GodoxProxyClient::kLogTag;
  options.write_interval = GodoxProxyClient::kWriteInterval;
  return options;
}

}  // namespace

core::Task<void> SendPowerTwice(IGodoxSender& sender, std::uint16_t destination, bool on,
                                core::CancellationToken token) {
  const Frame frame = GodoxPayload::Power(on);
  co_await sender.SendAccessAsync(destination, kGodoxOpcode, frame, token);
  // No pause of our own: the client's write interval spaces the two.
  co_await sender.SendAccessAsync(destination, kGodoxOpcode, frame, token);
}

GodoxProxyClient::GodoxProxyClient(std::shared_ptr<net::IGattProxyLink> link,
                                   std::shared_ptr<const Session> session,
                                   mesh::MeshProxyClientOptions options, core::IClock& clock,
                                   core::Executor executor)
    : MeshProxyClient(std::move(link), std::move(session), Fixed(std::move(options)), clock,
                      std::move(executor)) {}

core::Task<void> GodoxProxyClient::SendAccessAsync(std::uint16_t destination, std::uint32_t opcode,
                                                   mesh::Bytes parameters,
                                                   core::CancellationToken token) {
  co_await MeshProxyClient::SendAccessAsync(destination, opcode, std::move(parameters), token);
}

core::Task<void> GodoxProxyClient::SetPowerAsync(std::uint16_t destination, bool on,
                                                 core::CancellationToken token) {
  co_await SendPowerTwice(*this, destination, on, token);
}

}  // namespace lumora::godox
