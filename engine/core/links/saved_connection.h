// One connection that the user set up once and the engine keeps (a paired Hue bridge, a Home
// Assistant server), as the settings window lists it.
#pragma once

#include <string>

namespace lumora::core {

struct SavedConnection {
  std::string Id{};      // the provider's own key
  std::string Title{};   // the kind, e.g. "Hue Bridge"
  std::string Detail{};  // the address or name the user recognises

  std::string ToString() const {
    return "SavedConnection { Id = " + Id + ", Title = " + Title + ", Detail = " + Detail + " }";
  }
  friend bool operator==(const SavedConnection&, const SavedConnection&) = default;
};

}  // namespace lumora::core
