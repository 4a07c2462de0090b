// libFuzzer target for the access messages of the amaran (Telink) vendor model: the parameters
// of a status the light sends, decoded as the connection does once the mesh layers opened them
// (those layers are fuzzed in mesh_network_fuzz), and the product code of its advertisement.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/lights/amaran/telink_payload.h"
#include "engine/net/mesh/mesh_advertisements.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::amaran;
  const Frame frame(data, data + size);
  if (const auto status = TelinkPayload::DecodeStatus(frame)) {
    lumora::fuzz::Check(std::isfinite(status->BrightnessPercent));
    (void)status->ToString();
  }
  (void)lumora::mesh::MeshPairingIdentity::ReadAmaranProductCode(frame);
  return 0;
}
