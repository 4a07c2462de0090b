// Where a light sits relative to the face, seen from the subject.
#pragma once

#include <string>

namespace lumora::looks {

enum class LightPosition : int { Front = 0, Left = 1, Right = 2 };

std::string ToString(LightPosition position);

}  // namespace lumora::looks
