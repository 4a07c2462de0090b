#include "engine/lights/kit/light_base.h"

#include <cmath>

namespace lumora::lights::kit {

LightBase::LightBase(Identity identity, State state)
    : is_on_(state.is_on),
      brightness_(state.brightness),
      colour_(state.colour),
      availability_(state.availability),
      id_(std::move(identity.id)),
      name_(std::move(identity.name)),
      brand_(identity.brand),
      serial_(std::move(identity.serial)),
      user_removable_(identity.user_removable),
      model_(std::move(identity.model)),
      connectivity_(identity.connectivity) {}

bool LightBase::Differs(double before, double after) {
  if (std::isnan(before) && std::isnan(after)) return false;
  return before != after;
}

std::optional<std::string> LightBase::Model() const {
  std::lock_guard lock(mu_);
  return model_;
}

core::LightIcon LightBase::Icon() const {
  std::lock_guard lock(mu_);
  return icon_;
}

core::Connectivity LightBase::Connectivity() const {
  std::lock_guard lock(mu_);
  return connectivity_;
}

bool LightBase::IsOn() const {
  std::lock_guard lock(mu_);
  return is_on_;
}

double LightBase::Brightness() const {
  std::lock_guard lock(mu_);
  return brightness_;
}

util::Color LightBase::Colour() const {
  std::lock_guard lock(mu_);
  return colour_;
}

core::LightAvailability LightBase::Availability() const {
  std::lock_guard lock(mu_);
  return availability_;
}

void LightBase::SetIdentity(std::optional<std::string> model, core::LightIcon icon) {
  std::lock_guard lock(mu_);
  model_ = std::move(model);
  icon_ = icon;
}

void LightBase::SetModel(std::optional<std::string> model) {
  std::lock_guard lock(mu_);
  model_ = std::move(model);
}

void LightBase::SetIcon(core::LightIcon icon) {
  std::lock_guard lock(mu_);
  icon_ = icon;
}

void LightBase::SetConnectivity(core::Connectivity connectivity) {
  std::lock_guard lock(mu_);
  connectivity_ = connectivity;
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
