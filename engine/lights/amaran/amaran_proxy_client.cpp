/*
 * Sets up the shared mesh proxy client with the log tag and write pacing for amaran lamps and
 * forwards bursts to it, adding no state of its own.
 */
#include "engine/lights/amaran/amaran_proxy_client.h"

#include <utility>

namespace lumora::amaran {

// The TTL stays the caller's choice, so kTtl counts only when it is passed in, while the 100 ms of
// kWriteInterval is set here for each client.
AmaranProxyClient::AmaranProxyClient(std::shared_ptr<net::IGattProxyLink> link,
                                     std::shared_ptr<const Session> session,
                                     std::uint32_t initial_sequence, std::uint8_t ttl,
                                     std::optional<mesh::Bytes> device_key,
                                     std::shared_ptr<mesh::ISequenceStore> sequence_store,
                                     std::string light_id, core::IClock& clock,
                                     core::Executor executor)
    : MeshProxyClient(std::move(link), std::move(session),
                      {.initial_sequence = initial_sequence,
                       .ttl = ttl,
                       .device_key = std::move(device_key),
                       .sequence_store = std::move(sequence_store),
                       .light_id = std::move(light_id),
                       .log_tag = "amaran",
                       .write_interval = kWriteInterval},
                      clock, std::move(executor)) {}

// The qualified name is needed, as an unqualified call would come back to this function. Nothing
// is awaited here: the base's task is returned as it is.
core::Task<void> AmaranProxyClient::SendAccessBurstAsync(std::uint16_t destination,
                                                         std::uint32_t opcode,
                                                         std::vector<mesh::Bytes> parameters,
                                                         core::CancellationToken token) {
  return MeshProxyClient::SendAccessBurstAsync(destination, opcode, std::move(parameters),
                                               std::move(token));
}

}  // namespace lumora::amaran
