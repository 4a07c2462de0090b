// Builds the lighting snapshot from the Looks page as it stands on the owner thread: every key of
// the document, its item lists, the light discs around the face and the tracked face.
#pragma once

#include <vector>

#include "engine/looks/camera/tracked_face.h"
#include "engine/looks/host/lighting_page.h"
#include "engine/looks/host/lighting_snapshot.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"

namespace lumora::looks {

// A new record each time; keeps nothing. "discs" and "trackedFace" are filled only while the
// flyout is ready; the tracked face is checked against the page's camera service and clock.
LightingSnapshot SnapshotFrom(const IntelligentLightingViewModel& page, const SnapshotArgs& args);

// One disc per light the page edits (the lights being measured while it measures) that has a
// light row, in that order; none for a size that is not positive.
std::vector<DiscItem> PlaceDiscs(const IntelligentLightingViewModel& page, double width,
                                 double height);

TrackedFaceItem TrackedFaceItemOf(const TrackedFace& face);

}  // namespace lumora::looks
