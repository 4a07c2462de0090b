// amaran pairing while mock pairing is on: two canned candidates, and a mock light (no link
// behind it) for the one provisioned.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/core/model/i_light.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/amaran/amaran_pairing_service.h"

namespace lumora::amaran {

class MockAmaranPairing {
 public:
  static constexpr std::int16_t kRssiDbm = -42;
  static constexpr std::uint16_t kUnicast = 2;

  // One candidate per canned row, in row order, advertising `advertised_name`.
  static std::vector<AmaranPairingCandidate> Scan(std::string_view advertised_name);
  // The added mock light, or none when mock pairing was switched off meanwhile.
  static std::shared_ptr<core::ILight> Pair(core::MockPairingMode& mode, core::IClock& clock,
                                            const AmaranPairingCandidate& candidate);
};

}  // namespace lumora::amaran
