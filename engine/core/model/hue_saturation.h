// Remembers, per controller, the hue and saturation last sent to it, so that hue and saturation
// sliders do not jump when the device rounds a colour, or when saturation reaches zero and the
// hue can no longer be read back from the colour.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/core/model/i_light_controller.h"
#include "engine/util/color.h"

namespace lumora::core {

// The memory is keyed by controller identity and never keeps a controller alive: an entry whose
// controller is gone is never returned and is dropped on the next store. Thread-safe.
class HueSaturation {
 public:
  // The hue (degrees) and saturation (percent) last sent, and the colour they produced.
  struct Sent {
    double Hue = 0;
    double Saturation = 0;
    util::Color Colour{};

    std::string ToString() const;
    friend bool operator==(const Sent& a, const Sent& b);
  };

  struct Reading {
    double Hue = 0;
    double Saturation = 0;
    friend bool operator==(const Reading&, const Reading&) = default;
  };

  // The hue and saturation to show for the controller's current colour; the remembered hue wins
  // while the light shows (nearly) the colour that was sent.
  Reading Read(const std::shared_ptr<ILightController>& controller);
  // The colour to send for a new hue; remembered for the controller (and a group's members).
  util::Color WithHue(const std::shared_ptr<ILightController>& controller, double hue);
  // The colour to send for a new saturation (clamped to 0..100); remembered likewise.
  util::Color WithSaturation(const std::shared_ptr<ILightController>& controller,
                             double saturation);
  // Gives `to` the record of `from`, if there is one.
  void CopyMemory(const std::shared_ptr<ILightController>& from,
                  const std::shared_ptr<ILightController>& to);

  // The number of records whose controller is still alive.
  std::size_t RememberedCount() const;

 private:
  struct Entry {
    std::weak_ptr<ILightController> owner;
    Sent sent;
  };

  std::optional<Sent> Find(const std::shared_ptr<ILightController>& controller);
  void StoreLocked(const std::shared_ptr<ILightController>& controller, const Sent& sent);
  util::Color Remember(const std::shared_ptr<ILightController>& controller, double hue,
                       double saturation);

  mutable std::mutex mu_;
  std::unordered_map<const ILightController*, Entry> entries_;
};

}  // namespace lumora::core
