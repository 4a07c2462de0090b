/*
 * Turns a light's advertised bytes into a shared, read-only payload, with identifiers and firmware
 * as uppercase hex text. The manufacturer data is first cut into its fields, and the field-wise
 * factory then decides whether there is anything to report.
 */
#include "engine/lights/godox/godox_sighting_payload.h"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace lumora::godox {

std::shared_ptr<const GodoxAdvertPayload> GodoxAdvertPayload::Create(
    std::optional<std::uint16_t> radio_id, std::span<const std::uint8_t> firmware, MaybeInt pa) {
  // Null means that nothing was learned; a pa of 0 still counts as a value.
  if (!radio_id && firmware.empty() && !pa) return nullptr;
  GodoxAdvertPayload p;
  // Padded to four digits, so 161 becomes "00A1".
  if (radio_id) p.radio_id = fmt::format("{:04X}", *radio_id);
  if (!firmware.empty()) {
    std::string hex;
    for (const std::uint8_t b : firmware) hex += fmt::format("{:02X}", b);
    p.firmware = std::move(hex);
  }
  p.pa = pa;
  return Shared(std::move(p));
}

std::shared_ptr<const GodoxAdvertPayload> GodoxAdvertPayload::FromManufacturerData(
    std::optional<std::uint16_t> radio_id, std::span<const std::uint8_t> data) {
  // Data of exactly 17 bytes yields firmware but no pa.
  const std::span<const std::uint8_t> firmware =
      data.size() >= 17 ? data.subspan(14, 3) : std::span<const std::uint8_t>{};
  const MaybeInt pa = data.size() >= 18 ? MaybeInt(data[17]) : std::nullopt;
  return Create(radio_id, firmware, pa);
}

}  // namespace lumora::godox
