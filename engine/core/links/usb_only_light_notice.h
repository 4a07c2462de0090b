// Decides whether to tell the user that a light seen on the network can only be controlled over
// USB, and words the notice's title. Works on any sighting record with Brand, Model (optional
// text) and UsbOnly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/brand_names.h"
#include "engine/core/model/i_light.h"

namespace lumora::core {

struct UsbOnlyLightNotice {
  static constexpr char kDismissedSetting[] = "Lights_UsbOnlyNoticeDismissed";
  static constexpr char kMessage[] =
      "Connect this light with a USB-C cable. Wi-Fi control isn't supported.";

  template <class Sighting>
  static bool IsAbout(const Sighting* sighting) {
    return sighting != nullptr && sighting->UsbOnly && sighting->Model.has_value() &&
           !sighting->Model->empty();
  }

  // The first sighting the notice is about whose light is not present over USB; null when none.
  template <class Sighting>
  static const Sighting* Unconnected(const std::vector<Sighting>& sightings,
                                     const std::vector<std::shared_ptr<ILight>>& lights) {
    for (const Sighting& s : sightings) {
      if (!IsAbout(&s)) continue;
      bool connected = false;
      for (const auto& light : lights) {
        if (light && light->Brand() == s.Brand && light->Model() == s.Model &&
            light->Connectivity() == core::Connectivity::Usb) {
          connected = true;
          break;
        }
      }
      if (!connected) return &s;
    }
    return nullptr;
  }

  // Names the brand as `brands` does.
  template <class Sighting>
  static std::string Title(const BrandNames& brands, const Sighting& sighting) {
    return brands.ForModel(sighting.Brand, sighting.Model) + " found on Wi-Fi";
  }
};

}  // namespace lumora::core
