// A maker's mesh proxy client: the engine's client with the maker's log tag and write interval,
// which is also the sending face the maker's light writer holds (`Sender`); the sends that face
// declares are the client's own (amaran, Godox).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/mesh/mesh_proxy_client.h"

namespace lumora::lights::kit {

// The faces a light writer holds of its mesh link, so a writer can be driven without one: single
// sends (Godox) or bursts, the messages back to back with no acknowledgements followed (amaran).
class IMeshAccessSender {
 public:
  virtual ~IMeshAccessSender() = default;
  virtual core::Task<void> SendAccessAsync(std::uint16_t destination, std::uint32_t opcode,
                                           mesh::Bytes parameters,
                                           core::CancellationToken token) = 0;
};
class IMeshBurstSender {
 public:
  virtual ~IMeshBurstSender() = default;
  virtual core::Task<void> SendAccessBurstAsync(std::uint16_t destination, std::uint32_t opcode,
                                                std::vector<mesh::Bytes> parameters,
                                                core::CancellationToken token) = 0;
};

struct MeshPreset {
  const char* log_tag;
  core::Duration write_interval;
};

template <class Sender>
class MakerProxyClient : public mesh::MeshProxyClient, public Sender {
 public:
  // `options`' log tag and write interval are replaced by the preset's.
  MakerProxyClient(std::shared_ptr<net::IGattProxyLink> link,
                   std::shared_ptr<const Session> session, mesh::MeshProxyClientOptions options,
                   MeshPreset preset, core::IClock& clock, core::Executor executor)
      : MeshProxyClient(std::move(link), std::move(session), Preset(std::move(options), preset),
                        clock, std::move(executor)) {}

  // Each overrides the face's send of the same name where the face has one.
  core::Task<void> SendAccessAsync(std::uint16_t destination, std::uint32_t opcode,
                                   mesh::Bytes parameters, core::CancellationToken token = {}) {
    return MeshProxyClient::SendAccessAsync(destination, opcode, std::move(parameters),
                                            std::move(token));
  }
  core::Task<void> SendAccessBurstAsync(std::uint16_t destination, std::uint32_t opcode,
                                        std::vector<mesh::Bytes> parameters,
                                        core::CancellationToken token = {}) {
    return MeshProxyClient::SendAccessBurstAsync(destination, opcode, std::move(parameters),
                                                 std::move(token));
  }

 private:
  static mesh::MeshProxyClientOptions Preset(mesh::MeshProxyClientOptions options,
                                             MeshPreset preset) {
    options.log_tag = preset.log_tag;
    options.write_interval = preset.write_interval;
    return options;
  }
};

}  // namespace lumora::lights::kit
