/*
 * Both sliders work from stored bases, and a base is trusted only while the lights still show what
 * was recorded. EditFor makes that check per region through Differs, MasterBase per light against
 * the last reported brightness. Request and Settle bracket a wait and touch only the locked map;
 * the other two maps have no lock and need a single thread.
 */
#include "engine/looks/control/region_edits.h"

#include <algorithm>
#include <cmath>

namespace lumora::looks {

namespace {

bool SameLights(const RegionEdits::ControllerList& a, const RegionEdits::ControllerList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

bool RegionEdits::Differs(const core::LightControlState& now,
                          const core::LightControlState& recorded) {
  // Brightness 40 against 40.005 counts as unmoved, 40 against 30 as moved.
  return now.IsOn != recorded.IsOn || std::abs(now.Brightness - recorded.Brightness) > 0.01;
}

std::shared_ptr<core::CancellationSource> RegionEdits::Request(
    FaceRegion region, const core::CancellationToken& token) {
  auto linked =
      std::make_shared<core::CancellationSource>(core::CancellationSource::Linked({token}));
  std::lock_guard lock(requests_mu_);
  auto found = requests_.find(region);
  if (found != requests_.end()) found->second->Cancel();
  requests_[region] = linked;
  return linked;
}

void RegionEdits::Settle(FaceRegion region,
                         const std::shared_ptr<core::CancellationSource>& request) {
  std::lock_guard lock(requests_mu_);
  auto found = requests_.find(region);
  // Compares the pointers, so a replaced request that settles late cannot remove its successor.
  if (found != requests_.end() && found->second == request) requests_.erase(found);
}

RegionEdits::Edit& RegionEdits::EditFor(FaceRegion region, const ProfilePtr& profile,
                                        const ControllerList& lights, double current,
                                        const MaxOf& max_of) {
  auto record = edits_.find(region);
  bool reuse = record != edits_.end() && record->second.Profile == profile &&
               SameLights(record->second.Lights, lights);
  // SameLights has already matched the lengths, so k is valid in States too.
  for (std::size_t k = 0; reuse && k < lights.size(); ++k) {
    reuse = !Differs(lights[k]->State(), record->second.States[k]);
  }
  // The recorded states are not refreshed here, so small moves add up against the first recording.
  if (reuse) return record->second;
  Edit edit;
  edit.Profile = profile;
  edit.Lights = lights;
  for (const ControllerPtr& light : lights) {
    const core::LightControlState state = light->State();
    // With a maximum of 80, brightness 40 at current 0.5 gives base 80. An unlit light, or a
    // current of 0, takes the maximum, which also avoids dividing by zero.
    const double m = max_of(*light);
    // The brightest light relative to its maximum maps to the current intensity.
    edit.Bases.push_back(state.IsOn && current > 0 ? std::clamp(state.Brightness, 0.0, m) / current
                                                   : m);
    edit.States.push_back(state);
  }
  return edits_.insert_or_assign(region, std::move(edit)).first->second;
}

double RegionEdits::MasterBase(const std::string& id, double brightness,
                               double previous_percent) const {
  const auto found = master_.find(id);
  // Still where this last left it (within the light's own rounding): keep the exact base.
  if (found != master_.end() && std::abs(found->second.second - brightness) < 0.5) {
    return found->second.first;
  }
  // Brightness 30 at 50 percent gives 60; at 0 percent nothing can be scaled back, so the
  // brightness itself is the base.
  return previous_percent > 0 ? brightness * 100 / previous_percent : brightness;
}

void RegionEdits::RememberMaster(const std::string& id, double base, double reported) {
  master_.insert_or_assign(id, std::make_pair(base, reported));
}

}  // namespace lumora::looks
