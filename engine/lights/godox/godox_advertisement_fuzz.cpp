// libFuzzer target for what Godox lights advertise: the manufacturer data a pairing candidate's
// MAC address, radio id and model are read from, and the model name search the chooser runs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/lights/godox/godox_light_id.h"
#include "engine/lights/godox/godox_model.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::godox;
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto mac = GodoxLightId::MacFromManufacturerData(bytes)) {
    // A read address must make an id the store accepts.
    (void)GodoxLightId::From(*mac);
  }
  (void)GodoxLightId::RadioIdFromManufacturerData(bytes);
  (void)GodoxModel::Detect(bytes);
  const std::string text(lumora::fuzz::AsText(data, size));
  (void)GodoxModel::ForModel(text);
  (void)GodoxModel::SearchKey(text);
  return 0;
}
