// What a WLED controller tells a sighting: its version, build and LED count.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::wled {

using core::MaybeInt;
using core::MaybeText;

struct WledLedsPayload {
  MaybeInt count;
  MaybeInt lc;
  LUMORA_FIELDS(count, lc);
};

// Each text field is a MaybeText because its source may be absent; Create is where the text rules
// are applied, so filling the fields directly bypasses them.
struct WledInfoPayload final : core::PayloadRecord<WledInfoPayload> {
  static constexpr std::string_view kFormat = "wled.info";
  MaybeText ver;
  MaybeText arch;
  MaybeText brand;
  MaybeText product;
  // Unset when neither number was given, which keeps "no LED data" apart from a group with one
  // number missing.
  std::optional<WledLedsPayload> leds;
  LUMORA_FIELDS(ver, arch, brand, product, leds);

  // Holders share one const record, so a changed reading needs a new one.
  static std::shared_ptr<const WledInfoPayload> Create(std::optional<std::string_view> version,
                                                       std::optional<std::string_view> arch,
                                                       std::optional<std::string_view> brand,
                                                       std::optional<std::string_view> product,
                                                       MaybeInt led_count, MaybeInt lc);
};

}  // namespace lumora::wled
