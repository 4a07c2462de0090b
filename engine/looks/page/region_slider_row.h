// One light's brightness and tone sliders for the selected face region. The page's own updates
// (Sync) never write to the light; the app's moves pass on unclamped, but a non-finite value from
// outside is no change, so a NaN never sits in a row the snapshot reads.
#pragma once

#include <functional>
#include <string>

#include "engine/base/runtime/event.h"
#include "engine/core/model/light_capabilities.h"
#include "engine/looks/lighting_profile.h"

namespace lumora::looks {

class RegionSliderRow {
 public:
  // Called with the row, whether the brightness moved (else the tone) and the value as sent.
  using Writer = std::function<void(RegionSliderRow& row, bool brightness, double value)>;

  // For Kelvin the range comes from the light's capabilities, otherwise 0 to 360 hue degrees.
  RegionSliderRow(Writer writer, std::string light_id, std::string name, ColourKind tone_kind,
                  const core::LightCapabilities& capabilities);

  const std::string& LightId() const { return light_id_; }
  const std::string& Name() const { return name_; }
  ColourKind ToneKind() const { return tone_kind_; }
  double ToneMinimum() const { return tone_minimum_; }
  double ToneMaximum() const { return tone_maximum_; }
  double Brightness() const { return brightness_; }
  double Tone() const { return tone_; }

  void SetBrightness(double value);
  void SetTone(double value);
  // The light's own state, clamped into the sliders' ranges; writes nothing.
  void Sync(double brightness, double tone);

  core::Event<std::string>& PropertyChanging() { return changing_; }
  core::Event<std::string>& PropertyChanged() { return changed_; }

 private:
  bool Store(double& field, double value, const char* name);

  Writer writer_;
  std::string light_id_;
  std::string name_;
  ColourKind tone_kind_;
  double tone_minimum_ = 0;
  double tone_maximum_ = 360;
  double brightness_ = 0;
  double tone_ = 0;
  bool syncing_ = false;
  core::Event<std::string> changing_;
  core::Event<std::string> changed_;
};

}  // namespace lumora::looks
