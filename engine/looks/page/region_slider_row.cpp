/*
 * Holds the brightness and tone of one light and passes changes on. Both setters follow the same
 * path: refuse a non-finite value, keep it through Store, call the writer unless Sync is running,
 * then raise the changed notice. Limits are applied in Sync alone, so a value set directly is kept
 * as given.
 */
#include "engine/looks/page/region_slider_row.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/looks/page/page_rules.h"

namespace lumora::looks {
namespace {

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

RegionSliderRow::RegionSliderRow(Writer writer, std::string light_id, std::string name,
                                 ColourKind tone_kind, const core::LightCapabilities& capabilities)
    : writer_(std::move(writer)),
      light_id_(std::move(light_id)),
      name_(std::move(name)),
      tone_kind_(tone_kind) {
  if (tone_kind_ == ColourKind::Kelvin) {
    tone_minimum_ = capabilities.MinTemperatureK.value_or(0);
    // A light without a maximum still needs a finite upper end for the snapshot.
    tone_maximum_ =
        std::max(tone_minimum_,
                 capabilities.MaxTemperatureK.value_or(PageRules::kKelvinSliderFallbackMaximum));
  }
}

// The changing notice goes out before the assignment, so its listeners still read the old value.
// False stops the setter before it writes or announces anything.
bool RegionSliderRow::Store(double& field, double value, const char* name) {
  if (SameNumber(field, value)) return false;
  changing_.Raise(name);
  field = value;
  return true;
}

void RegionSliderRow::SetBrightness(double value) {
  if (!std::isfinite(value)) return;
  if (!Store(brightness_, value, "Brightness")) return;
  if (!syncing_ && writer_) writer_(*this, true, value);
  changed_.Raise(std::string("Brightness"));
}

void RegionSliderRow::SetTone(double value) {
  if (!std::isfinite(value)) return;
  if (!Store(tone_, value, "Tone")) return;
  if (!syncing_ && tone_kind_ != ColourKind::None && writer_) writer_(*this, false, value);
  changed_.Raise(std::string("Tone"));
}

void RegionSliderRow::Sync(double brightness, double tone) {
  syncing_ = true;
  SetBrightness(std::clamp(brightness, 0.0, 100.0));
  // With a range of 2700 to 6500, a reported 9000 is stored as 6500. Kind None has no range to
  // respect and keeps the tone as it came.
  if (tone_kind_ != ColourKind::None) tone = std::clamp(tone, tone_minimum_, tone_maximum_);
  SetTone(tone);
  syncing_ = false;
}

}  // namespace lumora::looks
