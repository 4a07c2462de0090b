// Counts what one connection's scans saw and gives a statistics line for the log once a minute.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/mesh_network_identity.h"

namespace lumora::mesh {

class ScanTally {
 public:
  static constexpr auto kPeriod = std::chrono::seconds(60);

  ScanTally(bool per_light, core::IClock& clock);

  void Saw(const net::MeshAdvertisement& advertisement, bool from_this_light);
  void Judged(MeshIdentityVerdict verdict);
  // The line when a minute has passed (or when forced); counting then starts again.
  std::optional<std::string> TakeIfDue(bool force);
  void Restart();

 private:
  void ResetLocked();

  const bool per_light_;
  core::IClock& clock_;
  std::mutex mu_;
  core::TimePoint start_;
  std::uint32_t adverts_ = 0, from_light_ = 0, provisioned_ = 0, unprovisioned_ = 0, unknown_ = 0,
                restored_ = 0, ours_ = 0, foreign_ = 0, none_ = 0;
};

}  // namespace lumora::mesh
