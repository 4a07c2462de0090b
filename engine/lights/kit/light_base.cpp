#include "engine/lights/kit/light_base.h"

#include <cmath>

namespace lumora::lights::kit {

LightBase::LightBase(Identity identity, State state)
    : is_on_(state.is_on),
      brightness_(state.brightness),
      colour_(state.colour),
      availability_(state.availability),
      identity_(std::move(identity)) {}

core::LightAvailability LightBase::Availability() const {
  if (const auto link = LinkAvailability()) return *link;
  return Load(availability_);
}

core::LightReading LightBase::Read() const {
  core::LightReading reading;
  {
    std::lock_guard lock(mu_);
    reading = {.IsOn = is_on_,
               .Brightness = brightness_,
               .Colour = colour_,
               .Availability = availability_};
  }
  if (const auto link = LinkAvailability()) reading.Availability = *link;
  return reading;
}

bool LightBase::Differs(double before, double after) {
  if (std::isnan(before) && std::isnan(after)) return false;
  return before != after;
}

void LightBase::SetIdentity(std::optional<std::string> model, core::LightIcon icon) {
  std::lock_guard lock(mu_);
  identity_.model = std::move(model);
  icon_ = icon;
}

void LightBase::SetModel(std::optional<std::string> model) {
  std::lock_guard lock(mu_);
  identity_.model = std::move(model);
}

void LightBase::SetIcon(core::LightIcon icon) {
  std::lock_guard lock(mu_);
  icon_ = icon;
}

void LightBase::SetConnectivity(core::Connectivity connectivity) {
  std::lock_guard lock(mu_);
  identity_.connectivity = connectivity;
}

void LightBase::SetAvailability(core::LightAvailability availability) {
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    changed = Store(availability_, availability);
  }
  if (changed) Raise(core::light_property::kAvailability);
}

void LightBase::Raise(const Changes& changes) {
  for (const std::string& name : changes) property_changed_.Raise(name);
}

}  // namespace lumora::lights::kit
