// The enumerations that travel with lights. Their numbers are the values stored in settings and
// exchanged with the app, so they never change.
#pragma once

#include <string>

namespace lumora::core {

enum class LightBrand : int {
  Screen = 0,
  Mock = 1,
  Amaran = 2,
  Elgato = 3,
  Litra = 4,
  Razer = 5,
  Neewer = 6,
  Group = 7,
  Godox = 8,
  Wled = 9,
  Hue = 10,
  HomeAssistant = 11,
  Tuya = 12,
};

enum class Connectivity : int { OnScreen = 0, WiFi = 1, Bluetooth = 2, Usb = 3 };

enum class LightAvailability : int { Unavailable = 0, Connecting = 1, Ready = 2 };

enum class LightIcon : int {
  Default = 0,
  Screen = 1,
  ElgatoKeyLightAir = 2,
  ElgatoRingLight = 3,
  RazerKeyLightChroma = 4,
  NeewerGl1 = 5,
  LitraGlow = 6,
  LitraBeam = 7,
  GodoxMl40 = 8,
  AmaranVergeMax = 9,
  ElgatoKeyLightNeo = 10,
};

// How a tone is set: a tunable-white tone, a colour (hue) tone or an RGBW mixer tone.
enum class ToneControl : int { Temperature = 0, Hue = 1, Rgbw = 2 };

// The tone of the on-screen light.
enum class Tone : int { White = 0, Colour = 1 };

// Which side of zero a typed slider value lies on.
enum class TypedSide : int { None = 0, Above = 1, Below = 2 };

// Enumerator names; a value outside the enumeration gives its decimal number.
std::string ToString(LightBrand value);
std::string ToString(Connectivity value);
std::string ToString(LightAvailability value);
std::string ToString(LightIcon value);
std::string ToString(ToneControl value);
std::string ToString(Tone value);
std::string ToString(TypedSide value);

}  // namespace lumora::core
