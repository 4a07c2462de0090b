// The mesh proxy client preset for amaran lamps, and the face of it the light writer holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/lights/kit/maker_proxy_client.h"

namespace lumora::amaran {

// The one call of the client the light writer makes.
using IAmaranSender = lights::kit::IMeshBurstSender;

class AmaranProxyClient final : public lights::kit::MakerProxyClient<IAmaranSender> {
 public:
  static constexpr std::uint8_t kTtl = 5;
  static constexpr auto kWriteInterval = std::chrono::milliseconds(100);

  AmaranProxyClient(std::shared_ptr<net::IGattProxyLink> link,
                    std::shared_ptr<const Session> session, std::uint32_t initial_sequence,
                    std::uint8_t ttl, std::optional<mesh::Bytes> device_key,
                    std::shared_ptr<mesh::ISequenceStore> sequence_store, std::string light_id,
                    core::IClock& clock, core::Executor executor)
      : MakerProxyClient(std::move(link), std::move(session),
                         {.initial_sequence = initial_sequence,
                          .ttl = ttl,
                          .device_key = std::move(device_key),
                          .sequence_store = std::move(sequence_store),
                          .light_id = std::move(light_id)},
                         {"amaran", kWriteInterval}, clock, std::move(executor)) {}
};

}  // namespace lumora::amaran
