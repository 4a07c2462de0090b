// Fake lights for tests, one per capability shape. Each stores what is written, raises
// PropertyChanged as a device that accepted the write would, and offers Report* calls that play
// the device reporting a change of its own.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "engine/core/model/i_light.h"
#include "engine/core/model/light_intent_resolver.h"
#include "engine/core/model/light_interfaces.h"

namespace lumora::testing {

// A light with only the base abilities: power, brightness and a colour it reports.
class FakeLight : public virtual core::ILight {
 public:
  explicit FakeLight(std::string id, std::string name = "Fake light");

  std::string Id() const override { return id_; }
  std::string Name() const override;
  core::LightBrand Brand() const override;
  std::optional<std::string> Model() const override;
  core::LightIcon Icon() const override;
  core::Connectivity Connectivity() const override;
  bool IsOn() const override;
  double Brightness() const override;
  util::Color Colour() const override;
  core::LightAvailability Availability() const override;
  std::optional<std::string> Serial() const override;
  bool IsUserRemovable() const override;
  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken cancellation) override;
  core::Task<void> SetBrightnessAsync(double brightness,
                                      core::CancellationToken cancellation) override;
  core::Event<std::string>& PropertyChanged() override { return property_changed_; }

  // Set-up of the fixed traits (no event).
  void SetName(std::string name);
  void SetBrand(core::LightBrand brand);
  void SetModel(std::optional<std::string> model);
  void SetSerial(std::optional<std::string> serial);
  void SetIcon(core::LightIcon icon);
  void SetConnectivity(core::Connectivity connectivity);
  void SetUserRemovable(bool removable);

  // The device reports a new value: stored, then PropertyChanged with the property's name.
  void ReportIsOn(bool on);
  void ReportBrightness(double brightness);
  void ReportColour(util::Color colour);
  void ReportAvailability(core::LightAvailability availability);
  // Raises PropertyChanged with any name, the empty one included.
  void RaisePropertyChanged(const std::string& name) { property_changed_.Raise(name); }

 protected:
  // Stores under the lock, then raises outside it.
  template <class T>
  void Store(T& field, T value, const char* property) {
    {
      std::lock_guard lock(mu_);
      field = std::move(value);
    }
    property_changed_.Raise(property);
  }
  template <class T>
  T Load(const T& field) const {
    std::lock_guard lock(mu_);
    return field;
  }

  mutable std::mutex mu_;

 private:
  const std::string id_;
  std::string name_;
  core::LightBrand brand_ = core::LightBrand::Mock;
  std::optional<std::string> model_;
  std::optional<std::string> serial_;
  core::LightIcon icon_ = core::LightIcon::Default;
  core::Connectivity connectivity_ = core::Connectivity::WiFi;
  bool user_removable_ = false;
  bool is_on_ = false;
  double brightness_ = 0;
  util::Color colour_{255, 255, 255, 255};
  core::LightAvailability availability_ = core::LightAvailability::Ready;
  core::Event<std::string> property_changed_;
};

// Tunable white: a temperature within a kelvin range.
class FakeTunableWhiteLight : public FakeLight, public virtual core::ITunableWhiteLight {
 public:
  explicit FakeTunableWhiteLight(std::string id, core::KelvinRange range = {2900, 7000},
                                 std::string name = "Fake white light");

  double Temperature() const override { return Load(temperature_); }
  core::KelvinRange TemperatureRange() const override { return range_; }
  core::Task<void> SetTemperatureAsync(double kelvin,
                                       core::CancellationToken cancellation) override;
  void ReportTemperature(double kelvin) {
    Store(temperature_, kelvin, core::light_property::kTemperature);
  }

 private:
  const core::KelvinRange range_;
  double temperature_;
};

// Tunable white with a green/magenta tint.
class FakeTintableLight : public FakeTunableWhiteLight, public virtual core::ITintableWhiteLight {
 public:
  explicit FakeTintableLight(std::string id, core::KelvinRange range = {2900, 7000},
                             std::string name = "Fake tintable light");

  double Tint() const override { return Load(tint_); }
  core::Task<void> SetTintAsync(double tint, core::CancellationToken cancellation) override;
  void ReportTint(double tint) { Store(tint_, tint, core::light_property::kTint); }

 private:
  double tint_ = 0;
};

// Adds a colour tone to any fake light.
template <class Base>
class WithColour : public Base, public virtual core::IColourLight {
 public:
  using Base::Base;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken) override {
    this->ReportColour(colour);
    co_return;
  }
};

// Adds an RGBW mixer to any fake light.
template <class Base>
class WithRgbw : public Base, public virtual core::IRgbwLight {
 public:
  using Base::Base;
  core::RgbwLevels Rgbw() const override { return this->Load(rgbw_); }
  core::Task<void> SetRgbwAsync(core::RgbwLevels levels, core::CancellationToken) override {
    ReportRgbw(levels);
    co_return;
  }
  void ReportRgbw(core::RgbwLevels levels) {
    this->Store(rgbw_, levels, core::light_property::kRgbw);
  }

 private:
  core::RgbwLevels rgbw_{};
};

// Marks any fake light as reading its real state back from the device.
template <class Base>
class WithReadback : public Base, public virtual core::IReadableLight {
 public:
  using Base::Base;
};

using FakeColourLight = WithColour<FakeLight>;
using FakeRgbwLight = WithRgbw<FakeLight>;
using FakeColourRgbwLight = WithRgbw<WithColour<FakeLight>>;

// A light that declares its own capabilities and applies intents itself, resolving them as the
// on-screen light does. Remembers every intent it was given.
class FakeIntentLight : public FakeLight, public virtual core::IIntentLight {
 public:
  FakeIntentLight(std::string id, core::LightCapabilities capabilities,
                  std::string name = "Fake intent light");

  core::LightCapabilities Capabilities() const override { return capabilities_; }
  std::optional<std::string> Mode() const override { return Load(mode_); }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken cancellation) override;

  double TemperatureK() const { return Load(temperature_); }
  std::vector<core::LightIntent> Intents() const { return Load(intents_); }
  core::LightControlState StateNow() const;

 private:
  const core::LightCapabilities capabilities_;
  std::optional<std::string> mode_;
  double temperature_ = 0;
  double tint_ = 0;
  core::RgbwLevels rgbw_{};
  std::vector<core::LightIntent> intents_;
};

}  // namespace lumora::testing
