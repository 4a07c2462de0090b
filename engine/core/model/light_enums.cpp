/*
 * Turns enumeration values into text by using each value's number as an index into a table of
 * names. Every ToString overload keeps its own compile-time table and hands it to one shared
 * lookup, which also answers for numbers outside the table. Nothing here changes at run time, so
 * calls can come in any order and from several threads.
 */
#include "engine/core/model/light_enums.h"

#include <array>
#include <string_view>

namespace lumora::core {

namespace {

// The table's length is deduced from the argument, so the bound follows the table. With the 13
// brand names, 12 gives "Tuya", while 13 gives "13" and -1 gives "-1".
template <class E, std::size_t N>
std::string NameOf(E value, const std::array<std::string_view, N>& names) {
  const int n = static_cast<int>(value);
  if (n >= 0 && static_cast<std::size_t>(n) < N)
    return std::string(names[static_cast<std::size_t>(n)]);
  return std::to_string(n);
}

}  // namespace

std::string ToString(LightBrand value) {
  // A name's position must equal its enumerator's number. A new enumerator needs its name at that
  // position and a larger size; a size larger than the list still compiles and leaves empty names
  // at the end.
  static constexpr std::array<std::string_view, 13> kNames = {
      "Screen", "Mock",  "Amaran", "Elgato", "Litra",         "Razer", "Neewer",
      "Group",  "Godox", "Wled",   "Hue",    "HomeAssistant", "Tuya"};
  return NameOf(value, kNames);
}

std::string ToString(Connectivity value) {
  static constexpr std::array<std::string_view, 4> kNames = {"OnScreen", "WiFi", "Bluetooth",
                                                             "Usb"};
  return NameOf(value, kNames);
}

std::string ToString(LightAvailability value) {
  static constexpr std::array<std::string_view, 3> kNames = {"Unavailable", "Connecting", "Ready"};
  return NameOf(value, kNames);
}

std::string ToString(LightIcon value) {
  static constexpr std::array<std::string_view, 11> kNames = {"Default",
                                                              "Screen",
                                                              "ElgatoKeyLightAir",
                                                              "ElgatoRingLight",
                                                              "RazerKeyLightChroma",
                                                              "NeewerGl1",
                                                              "LitraGlow",
                                                              "LitraBeam",
                                                              "GodoxMl40",
                                                              "AmaranVergeMax",
                                                              "ElgatoKeyLightNeo"};
  return NameOf(value, kNames);
}

std::string ToString(ToneControl value) {
  static constexpr std::array<std::string_view, 3> kNames = {"Temperature", "Hue", "Rgbw"};
  return NameOf(value, kNames);
}

std::string ToString(Tone value) {
  static constexpr std::array<std::string_view, 2> kNames = {"White", "Colour"};
  return NameOf(value, kNames);
}

std::string ToString(TypedSide value) {
  static constexpr std::array<std::string_view, 3> kNames = {"None", "Above", "Below"};
  return NameOf(value, kNames);
}

}  // namespace lumora::core
