/*
 * Looks up and prints the write counters captured for one read.
 */
#include "engine/core/links/readback_token.h"

#include <fmt/format.h>

namespace lumora::core {

std::int64_t ReadbackToken::For(LightStateField field) const {
  switch (field) {
    case LightStateField::Power:
      return Power;
    case LightStateField::Brightness:
      return Brightness;
    case LightStateField::Temperature:
      return Temperature;
    // Also takes values outside the enumeration, matching the slot the gate picks, so both sides
    // compare the same counter.
    default:
      return Colour;
  }
}

std::string ReadbackToken::ToString() const {
  return fmt::format(
      "ReadbackToken {{ Power = {}, Brightness = {}, Temperature = {}, Colour = {} }}", Power,
      Brightness, Temperature, Colour);
}

}  // namespace lumora::core
