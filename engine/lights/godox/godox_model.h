// What a Godox light can do, from its advertised radio id or the model name the user picked: a
// fixed catalogue built once on first use and only read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/light_enums.h"

namespace lumora::godox {

// The fixture's green/magenta range, ±Max fixture units; 0 means none.
struct GodoxGm {
  std::int32_t Max = 0;
  bool IsSupported() const { return Max > 0; }
  friend bool operator==(const GodoxGm&, const GodoxGm&) = default;
  static const std::shared_ptr<const GodoxGm>& Empty();
};

// 0: RGBW levels in the legacy 8-bit frame; anything else: the wide frame.
struct GodoxRgb {
  std::int32_t Display = 0;
  bool IsLegacy() const { return Display == 0; }
  friend bool operator==(const GodoxRgb&, const GodoxRgb&) = default;
  static const std::shared_ptr<const GodoxRgb>& Empty();
};

class GodoxModel;
using GodoxModelPtr = std::shared_ptr<const GodoxModel>;

class GodoxModel {
 public:
  GodoxModel(std::optional<std::string> name, double min_kelvin, double max_kelvin,
             bool supports_colour, std::shared_ptr<const GodoxGm> gm,
             std::shared_ptr<const GodoxRgb> rgb, core::LightIcon icon,
             std::shared_ptr<const std::vector<std::uint16_t>> radio_ids, bool supports_rgbw,
             bool fine_brightness);

  const std::optional<std::string>& Name() const { return name_; }
  double MinKelvin() const { return min_kelvin_; }
  double MaxKelvin() const { return max_kelvin_; }
  bool SupportsColour() const { return supports_colour_; }
  const GodoxGm& Gm() const { return *gm_; }
  const std::shared_ptr<const GodoxGm>& GmPtr() const { return gm_; }
  const GodoxRgb& Rgb() const { return *rgb_; }
  core::LightIcon Icon() const { return icon_; }
  std::span<const std::uint16_t> RadioIds() const { return *radio_ids_; }
  bool SupportsRgbw() const { return supports_rgbw_; }
  bool FineBrightness() const { return fine_brightness_; }

  bool IsDaylight() const { return min_kelvin_ == max_kelvin_; }
  std::string Label() const;
  bool SupportsTint() const { return gm_->Max > 0; }
  std::string Summary() const;
  bool Matches(std::optional<std::string_view> query) const;

  // Value equality; the radio id lists compare by identity.
  friend bool operator==(const GodoxModel& a, const GodoxModel& b);

  static const std::vector<GodoxModelPtr>& All();
  static const GodoxModelPtr& Fallback();
  // `All` then `Fallback`: the list the app shows and indexes.
  static const std::vector<GodoxModelPtr>& Choices();

  static GodoxModelPtr ForModel(std::string_view name);
  static GodoxModelPtr ForRadioId(std::uint16_t radio_id);  // null when no row lists it
  static GodoxModelPtr Detect(std::span<const std::uint8_t> manufacturer_data);
  // Position in `Choices` by identity; a record-made model that looks like the fallback row
  // selects the last entry.
  static std::int32_t IndexOf(const GodoxModel* model);
  static std::string SearchKey(std::optional<std::string_view> text);
  static GodoxModelPtr WithIcon(GodoxModelPtr row);

 private:
  std::optional<std::string> name_;
  double min_kelvin_;
  double max_kelvin_;
  bool supports_colour_;
  std::shared_ptr<const GodoxGm> gm_;
  std::shared_ptr<const GodoxRgb> rgb_;
  core::LightIcon icon_;
  std::shared_ptr<const std::vector<std::uint16_t>> radio_ids_;
  bool supports_rgbw_;
  bool fine_brightness_;
  std::string search_key_;  // "godox" + the name's key, made once: the list filters per keystroke
};

}  // namespace lumora::godox
