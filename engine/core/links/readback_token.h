// The write generations of a light's quantities at the moment a state read began.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/links/light_state_field.h"

namespace lumora::core {

struct ReadbackToken {
  std::int64_t Power = 0;
  std::int64_t Brightness = 0;
  std::int64_t Temperature = 0;
  std::int64_t Colour = 0;

  // The generation of one quantity; a value outside the enumeration answers Colour's.
  std::int64_t For(LightStateField field) const;
  std::string ToString() const;
  friend bool operator==(const ReadbackToken&, const ReadbackToken&) = default;
};

}  // namespace lumora::core
