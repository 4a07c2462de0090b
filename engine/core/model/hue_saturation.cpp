/*
 * Decides whether a controller's hue and saturation come from the last record or from the colour
 * its light shows. WithHue and WithSaturation work out the missing half of the pair, then Remember
 * turns the pair into a colour, stores the record and returns the colour, which the caller has to
 * send. The records are shared under mu_, which is not recursive: StoreLocked expects it to be
 * held, while Find takes it itself and so must not be called under it.
 */
#include "engine/core/model/hue_saturation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/record_text.h"
#include "engine/util/hue_colour.h"

namespace lumora::core {

namespace {

void RequireController(const std::shared_ptr<ILightController>& controller) {
  if (!controller) throw ArgumentNullError("controller");
}

// Compares red, green and blue but not alpha. A channel of 170 is near 172 and not near 173.
bool Near(util::Color a, util::Color b) {
  constexpr int kTolerance = 2;
  return std::abs(int{a.R} - int{b.R}) <= kTolerance &&
         std::abs(int{a.G} - int{b.G}) <= kTolerance && std::abs(int{a.B} - int{b.B}) <= kTolerance;
}

}  // namespace

std::string HueSaturation::Sent::ToString() const {
  return RecordText("Sent")
      .Field("Hue", Hue)
      .Field("Saturation", Saturation)
      .Field("Colour", Colour)
      .Done();
}

bool operator==(const HueSaturation::Sent& a, const HueSaturation::Sent& b) {
  return SameDouble(a.Hue, b.Hue) && SameDouble(a.Saturation, b.Saturation) && a.Colour == b.Colour;
}

std::optional<HueSaturation::Sent> HueSaturation::Find(
    const std::shared_ptr<ILightController>& controller) {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(controller.get());
  if (it == entries_.end()) return std::nullopt;
  // Another controller may live at a dead one's address; its weak owner tells them apart.
  if (it->second.owner.lock() != controller) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->second.sent;
}

void HueSaturation::StoreLocked(const std::shared_ptr<ILightController>& controller,
                                const Sent& sent) {
  // Sweeping on each store keeps the map from growing with controllers that are gone.
  std::erase_if(entries_, [](const auto& kv) { return kv.second.owner.expired(); });
  entries_[controller.get()] = Entry{controller, sent};
}

HueSaturation::Reading HueSaturation::Read(const std::shared_ptr<ILightController>& controller) {
  RequireController(controller);
  const util::Color current = controller->State().Colour;
  const double hue = util::HueColour::FromColour(current);
  const double saturation = util::HueColour::SaturationFromColour(current);

  const std::optional<Sent> record = Find(controller);
  if (!record) return {hue, saturation};
  // An exact match returns both remembered values, which carry more precision than an 8-bit colour
  // can give back.
  if (record->Colour == current) return {record->Hue, record->Saturation};
  // The remembered hue is tried with the saturation shown now, so a light that only became paler
  // keeps its hue: after hue 90, white reads as 90 and 0. The record is left as it was, so later
  // readings are still compared with what was sent and small roundings do not add up.
  if (Near(util::HueColour::ToColour(record->Hue, saturation), current)) {
    return {record->Hue, saturation};
  }
  // The light moved away from what was sent (changed elsewhere): follow the light.
  std::lock_guard lock(mu_);
  StoreLocked(controller, Sent{hue, saturation, current});
  return {hue, saturation};
}

util::Color HueSaturation::WithHue(const std::shared_ptr<ILightController>& controller,
                                   double hue) {
  RequireController(controller);
  // A light without a saturation of its own gets the full 100, however pale the colour it shows.
  const double saturation =
      controller->Capabilities().HasSaturation ? Read(controller).Saturation : 100.0;
  return Remember(controller, hue, saturation);
}

util::Color HueSaturation::WithSaturation(const std::shared_ptr<ILightController>& controller,
                                          double saturation) {
  RequireController(controller);
  const double hue = Read(controller).Hue;
  // NaN is handled apart, because it compares false with both bounds and clamp would let it
  // through.
  const double clamped = std::isnan(saturation) ? 0.0 : std::clamp(saturation, 0.0, 100.0);
  return Remember(controller, hue, clamped);
}

util::Color HueSaturation::Remember(const std::shared_ptr<ILightController>& controller, double hue,
                                    double saturation) {
  if (std::isnan(hue)) {
    hue = 0;
  } else if (hue < 0 || hue > 360) {
    // The inner fmod keeps the sign, so 360 is added and the result reduced again: -120 becomes
    // 240, and 725 becomes 5, then 365, then 5. A hue of exactly 360 does not come here and stays
    // 360.
    hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
  }
  const Sent sent{hue, saturation, util::HueColour::ToColour(hue, saturation)};

  // Members are read before the lock is taken: no call out while it is held.
  std::vector<std::shared_ptr<ILightController>> members;
  if (const auto* group = dynamic_cast<const IGroupController*>(controller.get())) {
    members = group->MemberControllers();
  }
  // One lock covers the group and its members, so no other thread finds the group's record stored
  // and a member's still missing.
  std::lock_guard lock(mu_);
  StoreLocked(controller, sent);
  for (const auto& member : members) {
    if (member) StoreLocked(member, sent);
  }
  return sent.Colour;
}

void HueSaturation::CopyMemory(const std::shared_ptr<ILightController>& from,
                               const std::shared_ptr<ILightController>& to) {
  RequireController(from);
  RequireController(to);
  const std::optional<Sent> record = Find(from);
  // Without a record to copy, `to` keeps whatever it had.
  if (!record) return;
  std::lock_guard lock(mu_);
  StoreLocked(to, *record);
}

std::size_t HueSaturation::RememberedCount() const {
  std::lock_guard lock(mu_);
  // Dead entries stay in the map until the next store, so its size could be too high.
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const auto& kv) { return !kv.second.owner.expired(); }));
}

}  // namespace lumora::core
