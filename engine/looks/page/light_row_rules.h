// What each row of the Looks page's light list shows, decided from plain records of the present
// lights, what the measurement found and the user's stored choices.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_control_state.h"
#include "engine/core/model/light_enums.h"
#include "engine/looks/face_region.h"
#include "engine/looks/lighting_profile.h"
#include "engine/util/color.h"

namespace lumora::looks {

// A light the light manager lists now.
struct PresentLight {
  std::string Id{};
  core::LightBrand Brand = core::LightBrand::Mock;
  // Lights the page cannot drive still count as present, but get no row.
  bool HasController = false;
  std::string Name{};
  core::LightControlState State{};
  core::LightCapabilities Capabilities{};
  // The user's choice to use the light in Looks; none when never stored.
  std::optional<bool> StoredInclusion{};
};

struct LightRowInputs {
  std::span<const PresentLight> Present{};
  // What the measurement found so far (a running one) or the profile's lights.
  std::span<const InfluencePtr> Measured{};
  FaceSource Source = FaceSource::Camera;
  bool ProfileNeedsMeasure = false;
  bool Busy = false;
  // The stored choices of measured lights that are no longer present, by position in Measured
  // (see Gone); a shorter list leaves the rest unstored.
  std::span<const std::optional<bool>> MeasuredInclusion{};
};

struct LightRowFacts {
  std::string Id{};
  bool Present = true;
  std::string Name{};
  bool AffectsFace = false;
  bool IsMeasured = false;
  std::optional<LightDirection> Direction{};
  std::optional<FaceRegion> PrimaryRegion{};
  bool IsIncluded = false;
  bool ChosenByUser = false;  // stored as included
  bool Eligible = false;      // may be measured with this source now
  bool CanControl = false;
  std::optional<util::Color> DisplayColour{};  // none: a light that is gone keeps its colour
  std::string Mark{};
};

struct LightRowRules {
  // The simulated face is lit only by the mock lights; the camera sees every light.
  static bool InSource(FaceSource source, core::LightBrand brand);
  // A light the user may include or leave out, and measure, with this source now.
  static bool Eligible(FaceSource source, core::LightBrand brand,
                       core::LightAvailability availability);
  // Present lights in the manager's order, then measured lights that have gone.
  static std::vector<LightRowFacts> Rows(const LightRowInputs& in);
  // The positions in `measured` of the lights that are no longer present: the ones whose stored
  // choice Rows needs in MeasuredInclusion.
  static std::vector<std::size_t> Gone(std::span<const PresentLight> present,
                                       std::span<const InfluencePtr> measured);
};

}  // namespace lumora::looks
