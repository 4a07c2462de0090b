// Reads numbers that a person types into a slider's text field: any Unicode decimal digits, a
// hyphen-minus or the minus sign U+2212, and the decimal separator that the person's locale shows.
#pragma once

#include <string_view>

#include "engine/core/model/light_enums.h"

namespace lumora::core {

struct TypedValue {
  // Parses "<sign><digits>[<separator><digits>]" after trimming white space. An empty separator
  // allows no fraction. Returns false with value 0 for anything else or a value too large to be
  // finite.
  static bool TryParse(std::string_view text, std::string_view separator, double& value);

  // Whether a typed value is accepted, and what it means on the slider: on a sided slider the
  // person types a magnitude (a negative number is refused) and the side gives the sign. Never
  // yields a negative zero. Returns false with value 0 when the field was not edited.
  static bool TryCommit(std::string_view text, std::string_view separator, bool edited,
                        TypedSide side, double& value);
};

}  // namespace lumora::core
