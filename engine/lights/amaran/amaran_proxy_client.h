// The mesh proxy client preset for amaran lamps, and the one call of it the light writer makes,
// behind an interface so the writer can be driven without a link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/kit/maker_proxy_client.h"

namespace lumora::amaran {

class IAmaranSender {
 public:
  virtual ~IAmaranSender() = default;
  // The messages back to back, no acknowledgements followed.
  virtual core::Task<void> SendAccessBurstAsync(std::uint16_t destination, std::uint32_t opcode,
                                                std::vector<mesh::Bytes> parameters,
                                                core::CancellationToken token) = 0;
};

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
