#include "engine/util/color.h"

#include <fmt/format.h>

#include <ostream>

namespace lumora::util {

std::string Color::ToString() const {
  return fmt::format("Color (A = {}, R = {}, G = {}, B = {})", A, R, G, B);
}

std::ostream& operator<<(std::ostream& out, const Color& colour) {
  return out << colour.ToString();
}

}  // namespace lumora::util
