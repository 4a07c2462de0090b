/*
 * Supplies the mock pairing flow with its fixed candidates and turns the chosen one into a light
 * that has a record and a connection but no lamp behind it. Both methods are stateless; the light
 * is handed to the pairing mode, whose answer is the result.
 */
#include "engine/lights/amaran/mock_amaran_pairing.h"

#include <utility>

#include "engine/lights/amaran/amaran_light_provider.h"
#include "engine/lights/amaran/i_amaran_light_connection.h"

namespace lumora::amaran {
namespace {

struct CannedRow {
  const char* device_id;
  const char* product_code;
};
constexpr CannedRow kRows[] = {{"A4C1385A3C11", "40085"}, {"A4C138B71E40", "400Z5"}};

}  // namespace

std::vector<AmaranPairingCandidate> MockAmaranPairing::Scan(std::string_view advertised_name) {
  std::vector<AmaranPairingCandidate> candidates;
  for (const CannedRow& row : kRows) {
    candidates.push_back(
        {row.device_id, std::string(advertised_name), kRssiDbm, std::string(row.product_code)});
  }
  return candidates;
}

std::shared_ptr<core::ILight> MockAmaranPairing::Pair(core::MockPairingMode& mode,
                                                      core::IClock& clock,
                                                      const AmaranPairingCandidate& candidate) {
  const mesh::Bytes zero(mesh::kKeySize, 0);
  AmaranLightRecord record =
      AmaranPairingService::CreateRecord(candidate, zero, zero, zero, kUnicast);
  // Prefixed after CreateRecord, so the name chosen there is kept behind it.
  record.Name = "Mock " + record.Name;
  // The callback runs each action at once on the calling thread.
  auto light = AmaranLightProvider::CreateLight(
      record, std::make_shared<MockAmaranLightConnection>(),
      [](std::function<void()> action) { action(); }, clock, false, std::nullopt);
  return mode.AddPairedLight(std::move(light));
}

}  // namespace lumora::amaran
