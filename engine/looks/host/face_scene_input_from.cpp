/*
 * Copies the page's region state and light rows into one plain value, turning Lab colours into
 * linear RGB on the way.
 */
#include "engine/looks/host/face_scene_input_from.h"

#include <cstddef>

#include "engine/util/lighting_colour.h"

namespace lumora::looks {

FaceSceneInput FaceSceneInputFrom(const IntelligentLightingViewModel& page) {
  FaceSceneInput input;
  // Without region colours the entries stay empty, and the scene paints those regions in its
  // neutral colour.
  if (const auto& colours = page.RegionColours()) {
    // Both bounds are needed: a longer list must not write past the array, and a shorter one
    // leaves the rest empty.
    for (std::size_t i = 0; i < colours->size() && i < input.RegionColours.size(); ++i)
      input.RegionColours[i] = util::LightingColour::FromLab((*colours)[i]);
  }
  const auto& highlights = page.RegionHighlights();
  input.Highlights.assign(highlights.begin(), highlights.end());
  const auto& interactive = page.InteractiveRegions();
  input.Interactive.assign(interactive.begin(), interactive.end());
  input.Selected = page.SelectedRegion();
  input.Hovered = page.HoveredRegion();
  input.HoveredLightId = page.HoveredLightId();
  input.Lights.reserve(page.LightRows().size());
  // Row order must be kept, as painted items name a light by its place in this list.
  for (const auto& row : page.LightRows()) {
    input.Lights.push_back({.Id = row->Id(),
                            .Name = row->Name(),
                            .Direction = row->Direction(),
                            .AffectsFace = row->AffectsFace(),
                            .Colour = row->DisplayColour(),
                            .PrimaryRegion = row->PrimaryRegion()});
  }
  return input;
}

}  // namespace lumora::looks
