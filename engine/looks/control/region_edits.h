// What region intensity and master brightness remember between their changes: the newest
// request per region, and the base brightnesses that let a slider moved back and forth bring the
// lights back exactly where they were instead of drifting. Owner thread, but the requests, which
// have their own lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/looks/face_region.h"
#include "engine/looks/lighting_profile.h"

namespace lumora::looks {

class RegionEdits {
 public:
  using ControllerPtr = std::shared_ptr<core::ILightController>;
  using ControllerList = std::vector<ControllerPtr>;
  using MaxOf = std::function<double(const core::ILightController&)>;

  // One region's record: the lights it was made for, their brightness at 100 % and the states
  // the last change left them in.
  struct Edit {
    ProfilePtr Profile{};
    ControllerList Lights{};
    std::vector<double> Bases{};
    std::vector<core::LightControlState> States{};
  };

  // A light differs from its recorded state when it was switched or moved elsewhere.
  static bool Differs(const core::LightControlState& now, const core::LightControlState& recorded);

  // A new request for the region, linked to the token; a request still waiting for the same
  // region is cancelled, as this newer one replaces it.
  std::shared_ptr<core::CancellationSource> Request(FaceRegion region,
                                                    const core::CancellationToken& token);
  // The request stopped waiting; a newer one of the region stays.
  void Settle(FaceRegion region, const std::shared_ptr<core::CancellationSource>& request);

  // The region's record for these lights: the one kept while it was made for the same profile
  // and lights and none of them differs from it; otherwise one made from their states now, where
  // the brightest light relative to its maximum (`max_of`) stands for `current` (0 to 1).
  Edit& EditFor(FaceRegion region, const ProfilePtr& profile, const ControllerList& lights,
                double current, const MaxOf& max_of);

  // A lit light's brightness at 100 % of the look, when it shows `brightness` at
  // `previous_percent`: the remembered base while the light is still where the last change left
  // it (within its own rounding).
  double MasterBase(const std::string& id, double brightness, double previous_percent) const;
  void RememberMaster(const std::string& id, double base, double reported);

 private:
  std::map<FaceRegion, Edit> edits_{};
  std::mutex requests_mu_;
  std::map<FaceRegion, std::shared_ptr<core::CancellationSource>> requests_{};
  // Light id → (brightness at 100 %, brightness the light reported after the last write).
  std::map<std::string, std::pair<double, double>, std::less<>> master_{};
};

}  // namespace lumora::looks
