/*
 * Turns present lights, measured influences and stored choices into display rows without changing
 * its inputs. Rows pairs each present light that has a controller with its influence by id, then
 * appends a row for each position Gone returns. A caller with stored choices for gone lights runs
 * Gone first and passes them in MeasuredInclusion, so both calls must see the same Measured order.
 */
#include "engine/looks/page/light_row_rules.h"

#include <algorithm>

#include "engine/looks/page/page_rules.h"

namespace lumora::looks {
namespace {

// Null entries are skipped and the first match wins. The pointer is borrowed from the span's
// entry, so it must not outlive that entry's owner; null means not measured.
const LightInfluence* InfluenceOf(std::span<const InfluencePtr> measured, std::string_view id) {
  for (const auto& i : measured)
    if (i && i->LightId == id) return i.get();
  return nullptr;
}

bool IsPhysical(core::LightBrand brand) {
  return brand != core::LightBrand::Screen && brand != core::LightBrand::Group;
}

LightRowFacts PresentRow(const PresentLight& light, const LightInfluence* influence,
                         std::size_t physical, const LightRowInputs& in) {
  LightRowFacts row;
  row.Id = light.Id;
  row.Name = light.Name;
  row.AffectsFace = influence != nullptr && influence->AffectsFace;
  row.IsMeasured = influence != nullptr;
  row.Direction = influence != nullptr ? influence->Direction : std::nullopt;
  row.PrimaryRegion = PageRules::StrongestRegionOf(influence);
  // The on-screen light starts out only when at least two other lights are present.
  row.IsIncluded =
      light.StoredInclusion.value_or(light.Brand != core::LightBrand::Screen || physical < 2);
  // An empty optional compares unequal to true, so a light included only by default is not marked
  // as chosen.
  row.ChosenByUser = light.StoredInclusion == true;
  const bool ready = light.State.Availability >= core::LightAvailability::Ready;
  const bool in_source = LightRowRules::InSource(in.Source, light.Brand);
  row.Eligible = LightRowRules::Eligible(in.Source, light.Brand, light.State.Availability);
  row.CanControl = row.Eligible && !in.Busy;
  row.DisplayColour = PageRules::EmittedColour(light.State, light.Capabilities);
  // The order matters: Capabilities is dereferenced only once it is known to be set. A light
  // measured with a 5000 K maximum that now reports 6500 K is stale.
  const bool stale = influence != nullptr && (in.ProfileNeedsMeasure || !influence->Capabilities ||
                                              !LightingProfile::SameCapabilities(
                                                  *influence->Capabilities, light.Capabilities));
  row.Mark = PageRules::MarkOf(!in_source, !ready, stale, influence);
  return row;
}

// Eligible, CanControl and DisplayColour keep their empty defaults, as there is no live state to
// read.
LightRowFacts GoneRow(const LightInfluence& influence, std::optional<bool> stored) {
  LightRowFacts row;
  row.Id = influence.LightId;
  row.Present = false;
  row.Name = influence.Name.value_or("");
  row.AffectsFace = influence.AffectsFace;
  row.IsMeasured = true;
  row.Direction = influence.Direction;
  row.PrimaryRegion = PageRules::StrongestRegionOf(&influence);
  row.IsIncluded = stored.value_or(true);
  row.Mark = "Offline";
  return row;
}

}  // namespace

bool LightRowRules::InSource(FaceSource source, core::LightBrand brand) {
  return source != FaceSource::Simulated || brand == core::LightBrand::Mock;
}

bool LightRowRules::Eligible(FaceSource source, core::LightBrand brand,
                             core::LightAvailability availability) {
  return InSource(source, brand) && availability >= core::LightAvailability::Ready;
}

std::vector<LightRowFacts> LightRowRules::Rows(const LightRowInputs& in) {
  // Counted before the controller filter below: a screen beside a and b gives 2 even if b has no
  // controller, so the screen starts left out.
  const auto physical = static_cast<std::size_t>(std::count_if(
      in.Present.begin(), in.Present.end(), [](const auto& l) { return IsPhysical(l.Brand); }));
  std::vector<LightRowFacts> rows;
  for (const auto& light : in.Present) {
    if (!light.HasController) continue;
    rows.push_back(PresentRow(light, InfluenceOf(in.Measured, light.Id), physical, in));
  }
  for (const std::size_t i : Gone(in.Present, in.Measured)) {
    // A position past the end reads as never stored, which GoneRow turns into included.
    const auto stored = i < in.MeasuredInclusion.size() ? in.MeasuredInclusion[i] : std::nullopt;
    rows.push_back(GoneRow(*in.Measured[i], stored));
  }
  return rows;
}

std::vector<std::size_t> LightRowRules::Gone(std::span<const PresentLight> present,
                                             std::span<const InfluencePtr> measured) {
  std::vector<std::size_t> gone;
  for (std::size_t i = 0; i < measured.size(); ++i) {
    const auto& influence = measured[i];
    // Skipped without renumbering, so the returned positions still index measured directly.
    if (!influence) continue;
    const bool listed = std::any_of(present.begin(), present.end(),
                                    [&](const auto& l) { return l.Id == influence->LightId; });
    if (!listed) gone.push_back(i);
  }
  return gone;
}

}  // namespace lumora::looks
