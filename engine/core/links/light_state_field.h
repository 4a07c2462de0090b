// The quantities of a light whose read-back state is judged against the engine's own writes.
#pragma once

namespace lumora::core {

enum class LightStateField : int { Power = 0, Brightness = 1, Temperature = 2, Colour = 3 };

}  // namespace lumora::core
