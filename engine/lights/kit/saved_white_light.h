// The white and colour half of a light that shows what was last asked for (Godox and Neewer
// fixtures): a temperature within its range, a tint, a colour and the tone the light last showed,
// each saved in the light's settings when it changed and handed to the writer. The maker's fixture
// light below it (a SavedFixture) holds the writer and the settings; the maker's class above it
// says how a tint reaches the writer and how a tone is kept across runs.
#pragma once

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/light_settings.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/hue_saturation.h"
#include "engine/lights/kit/light_base.h"

namespace lumora::lights::kit {

inline constexpr char kWhiteTone[] = "white";
inline constexpr char kColourTone[] = "colour";

// The setting in which such a light keeps the mode it was last in, across runs.
class SavedMode {
 public:
  // A null store is an argument error naming "settings".
  SavedMode(std::shared_ptr<core::ISettingsService> settings, std::string key)
      : settings_(std::move(settings)), key_(std::move(key)) {
    if (!settings_) throw core::ArgumentNullError("settings");
  }
  const std::string& Key() const { return key_; }

 protected:
  // Empty when nothing is saved.
  std::string Text() const { return settings_->Get(key_, ""); }
  void SetText(std::string_view text) { settings_->Set(key_, text); }

 private:
  const std::shared_ptr<core::ISettingsService> settings_;
  const std::string key_;
};

// The fixture half of such a light: the writer every set goes to, and the light's settings that
// each change is saved in.
template <class W>
class SavedFixture : public LightBase {
 public:
  W& Writer() const { return *writer_; }

 protected:
  // `args` carries the light's `id`, its `writer` (missing: an argument error naming "writer")
  // and its `settings` (none: nothing is saved).
  template <class Args>
  SavedFixture(Identity identity, State state, const Args& args)
      : LightBase(std::move(identity), state),
        writer_(args.writer),
        settings_(args.settings ? std::optional<core::LightSettings>(
                                      core::LightSettings(args.settings, args.id))
                                : std::nullopt) {
    if (!writer_) throw core::ArgumentNullError("writer");
  }

  // Stores the power, saved when it changed; the changes to raise.
  Changes SavePower(bool on) {
    Changes raise;
    if (this->Update(this->is_on_, on, core::light_property::kIsOn, raise) && settings_) {
      settings_->SaveIsOn(on);
    }
    return raise;
  }
  // The same for a brightness already clamped.
  Changes SaveBrightness(double brightness) {
    Changes raise;
    if (this->Update(this->brightness_, brightness, core::light_property::kBrightness, raise) &&
        settings_) {
      settings_->SaveBrightness(brightness);
    }
    return raise;
  }

  const std::shared_ptr<W> writer_;
  std::optional<core::LightSettings> settings_;
};

// `Fixture` is a LightBase with `writer_` (RequestTemperature(int), RequestColour(int, int)) and
// `settings_` (an optional core::LightSettings).
template <class Fixture>
class SavedWhiteLight : public Fixture,
                        public virtual core::ITunableWhiteLight,
                        public virtual core::IToneLight {
 public:
  std::optional<std::string> Mode() const override {
    std::lock_guard lock(this->mu_);
    return tone_;
  }
  double Temperature() const override {
    std::lock_guard lock(this->mu_);
    return temperature_;
  }
  core::KelvinRange TemperatureRange() const override { return range_; }
  core::Task<void> SetTemperatureAsync(double kelvin, core::CancellationToken) override {
    const double value = std::clamp(kelvin, range_.Minimum, range_.Maximum);
    Changes raise;
    const bool changed =
        this->Update(temperature_, value, core::light_property::kTemperature, raise);
    if (changed && this->settings_) this->settings_->SaveTemperature(value);
    KeepTone(kWhiteTone);
    this->writer_->RequestTemperature(static_cast<int>(std::nearbyint(value)));
    SetTone(kWhiteTone, raise);
    this->Raise(raise);
    co_return;
  }

 protected:
  using Changes = typename Fixture::Changes;

  // The range and the first tone are read once the fixture is built (its writer checked).
  template <class Args>
  SavedWhiteLight(const Args& args, std::type_identity_t<core::KelvinRange (*)(const Args&)> range,
                  std::string (*first_tone)(const Fixture&))
      : Fixture(args),
        range_(range(args)),
        tone_(first_tone(*this)),
        temperature_(args.temperature),
        tint_(std::clamp(args.tint, -100.0, 100.0)) {}

  // Saves the tone across runs (a maker without a mode store keeps nothing).
  virtual void KeepTone(const char* tone) = 0;
  // Asks the writer for the tint, -100 to 100.
  virtual void RequestTint(double tint) = 0;

  double TintValue() const {
    std::lock_guard lock(this->mu_);
    return tint_;
  }
  void SetTone(const char* tone, Changes& raise) {
    this->Update(tone_, std::string(tone), core::light_property::kMode, raise);
  }
  void SetTintCore(double tint) {
    const double value = std::clamp(tint, -100.0, 100.0);
    Changes raise;
    this->Update(tint_, value, core::light_property::kTint, raise);
    if (!raise.empty() && this->settings_) this->settings_->SaveTint(value);
    RequestTint(value);
    this->Raise(raise);
  }
  void SetColourCore(util::Color colour) {
    Changes raise;
    const bool changed = this->Update(this->colour_, colour, core::light_property::kColour, raise);
    if (changed && this->settings_) this->settings_->SaveColour(colour);
    KeepTone(kColourTone);
    const auto [hue, saturation] = HueSaturationPercent(colour);
    this->writer_->RequestColour(hue, saturation);
    SetTone(kColourTone, raise);
    this->Raise(raise);
  }

 private:
  const core::KelvinRange range_;
  std::string tone_;  // under the light's lock, as are the values below
  double temperature_;
  double tint_;
};

// Such a light whose tint can be set.
template <class Light>
class SavedTintLight : public Light, public virtual core::ITintableWhiteLight {
 public:
  using Light::Light;
  double Tint() const override { return this->TintValue(); }
  core::Task<void> SetTintAsync(double tint, core::CancellationToken) override {
    this->SetTintCore(tint);
    co_return;
  }
};

}  // namespace lumora::lights::kit
