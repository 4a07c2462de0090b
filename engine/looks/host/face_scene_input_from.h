// The face view's frozen input taken from the Looks page on the owner thread, so the face view's
// threads can draw without touching the page.
#pragma once

#include "engine/looks/face_scene.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"

namespace lumora::looks {

FaceSceneInput FaceSceneInputFrom(const IntelligentLightingViewModel& page);

}  // namespace lumora::looks
