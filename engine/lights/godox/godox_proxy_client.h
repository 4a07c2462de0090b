// The mesh proxy client of a Godox link, and the narrow sending face the light writer uses (so a
// writer can be driven without a mesh underneath).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/lights/kit/maker_proxy_client.h"

namespace lumora::godox {

class IGodoxSender : public lights::kit::IMeshAccessSender {
 public:
  // The power frame, sent twice.
  virtual core::Task<void> SetPowerAsync(std::uint16_t destination, bool on,
                                         core::CancellationToken token) = 0;
};

// Sends the power frame twice, the second only after the first went out.
core::Task<void> SendPowerTwice(IGodoxSender& sender, std::uint16_t destination, bool on,
                                core::CancellationToken token);

class GodoxProxyClient final : public lights::kit::MakerProxyClient<IGodoxSender> {
 public:
  static constexpr char kLogTag[] = "godox";
  static constexpr core::Duration kWriteInterval = std::chrono::milliseconds(100);

  // `options`' log tag and write interval are replaced by Godox's own.
  GodoxProxyClient(std::shared_ptr<net::IGattProxyLink> link,
                   std::shared_ptr<const Session> session, mesh::MeshProxyClientOptions options,
                   core::IClock& clock, core::Executor executor)
      : MakerProxyClient(std::move(link), std::move(session), std::move(options),
                         {kLogTag, kWriteInterval}, clock, std::move(executor)) {}

  core::Task<void> SetPowerAsync(std::uint16_t destination, bool on,
                                 core::CancellationToken token) override {
    return SendPowerTwice(*this, destination, on, std::move(token));
  }
};

}  // namespace lumora::godox
