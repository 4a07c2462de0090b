// The simulated lights that stand in for hardware: in memory only, every write answered at once,
// and the same property-change notifications as a real light, raised on the writer's thread.
#pragma once

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/core/model/i_light.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/light_reading.h"

namespace lumora::core {

// The getters are final so that no kind answers one value through its getter and another
// through Read(). Starts on a cache line, so that a write (the lock, the value, the event) and a
// getter read the first line, and a reading the next.
class alignas(64) MockLightBase : public virtual ILight, public ILightReading {
 public:
  MockLightBase(std::string id, std::string name);

  std::string Id() const override { return names_->id; }
  std::string Name() const override { return names_->name; }
  LightBrand Brand() const override { return Load(brand_); }
  LightIcon Icon() const override { return Load(icon_); }
  core::Connectivity Connectivity() const override { return Load(connectivity_); }
  bool IsOn() const final { return Load(is_on_); }
  double Brightness() const final { return Load(brightness_); }
  util::Color Colour() const final { return Load(colour_); }
  LightAvailability Availability() const final { return Load(availability_); }
  LightReading Read() const final;
  Event<std::string>& PropertyChanged() override { return property_changed_; }

  Task<void> SetIsOnAsync(bool on, CancellationToken cancellation) override;
  // Clamped to 0-100.
  Task<void> SetBrightnessAsync(double brightness, CancellationToken cancellation) override;

  // Set by whoever creates the light (no event, except for Availability).
  void SetBrand(LightBrand brand) { Put(brand_, brand); }
  void SetIcon(LightIcon icon) { Put(icon_, icon); }
  void SetConnectivity(core::Connectivity connectivity) { Put(connectivity_, connectivity); }
  void SetAvailability(LightAvailability availability) {
    Set(availability_, availability, light_property::kAvailability);
  }

 protected:
  // Takes the value and raises the property's change, unless it equals the current one (two NaN
  // count as equal). The lock only keeps concurrent writers from tearing a value; the change is
  // raised after it is released.
  template <class T>
  bool Set(T& field, T value, const char* property) {
    {
      std::lock_guard lock(mu_);
      if (Same(field, value)) return false;
      field = std::move(value);
    }
    property_changed_.Raise(property);
    return true;
  }
  template <class T>
  T Load(const T& field) const {
    std::lock_guard lock(mu_);
    return field;
  }
  template <class T>
  void Put(T& field, T value) {
    std::lock_guard lock(mu_);
    field = std::move(value);
  }
  void StoreColour(util::Color colour) { Set(colour_, colour, light_property::kColour); }
  void InitColour(util::Color colour) { Put(colour_, colour); }
  // A kind's own values, added to a reading under the light's lock.
  virtual void ReadLocked(LightReading&) const {}

 private:
  template <class T>
  static bool Same(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>) {
      return a == b || (std::isnan(a) && std::isnan(b));
    } else {
      return a == b;
    }
  }

  // Hot first: a brightness write reads the lock, the value and the event's core.
  mutable std::mutex mu_;
  double brightness_ = 0;
  Event<std::string> property_changed_;
  bool is_on_ = false;
  LightAvailability availability_ = LightAvailability::Ready;
  util::Color colour_{255, 255, 255, 255};
  LightBrand brand_ = LightBrand::Mock;
  core::Connectivity connectivity_ = core::Connectivity::OnScreen;
  LightIcon icon_ = LightIcon::Default;
  // Read only when asked: kept apart, so that a kind's own values and the virtual bases follow
  // the hot ones closely.
  struct Names {
    std::string id;
    std::string name;
  };
  const std::unique_ptr<const Names> names_;
};

// Power and brightness only.
class MockDimmerLight final : public MockLightBase {
 public:
  using MockLightBase::MockLightBase;
};

// Tunable white within a kelvin range; every temperature also sets the black-body colour.
class MockTunableLight : public MockLightBase, public virtual ITunableWhiteLight {
 public:
  MockTunableLight(std::string id, std::string name, KelvinRange range, double start_kelvin);

  double Temperature() const final { return Load(temperature_); }
  KelvinRange TemperatureRange() const override { return range_; }
  // Clamped into the range; raises "Temperature", then "Colour".
  Task<void> SetTemperatureAsync(double kelvin, CancellationToken cancellation) override;

 protected:
  void ReadLocked(LightReading& reading) const override { reading.Temperature = temperature_; }

 private:
  double temperature_;
  const KelvinRange range_;
};

class MockWhitePanelLight final : public MockTunableLight {
 public:
  using MockTunableLight::MockTunableLight;
};

// Tunable white and colour, with passing output for effects.
class MockFullColourLight final : public MockTunableLight,
                                  public virtual IColourLight,
                                  public virtual ITransientOutputLight {
 public:
  using MockTunableLight::MockTunableLight;

  // Stores the colour; the temperature stays as it was.
  Task<void> SetColourAsync(util::Color colour, CancellationToken cancellation) override;
  // Clamped to 0-100; brightness and power are untouched and nothing is raised.
  Task<void> SetTransientBrightnessAsync(double brightness,
                                         CancellationToken cancellation) override;
  bool ReportsFrameDelivery() const override { return false; }
  Task<void> EndTransientAsync(CancellationToken cancellation) override;

  bool TransientActive() const { return Load(transient_active_); }
  double TransientLevel() const { return Load(transient_level_); }
  int TransientWrites() const { return Load(transient_writes_); }

 private:
  bool transient_active_ = false;
  double transient_level_ = 0;
  int transient_writes_ = 0;
};

// Tunable white with tint, colour and an RGBW mixer.
class MockMixerLight : public MockTunableLight,
                       public virtual ITintableWhiteLight,
                       public virtual IColourLight,
                       public virtual IRgbwLight {
 public:
  using MockTunableLight::MockTunableLight;

  double Tint() const final { return Load(tint_); }
  RgbwLevels Rgbw() const final { return Load(rgbw_); }
  Task<void> SetColourAsync(util::Color colour, CancellationToken cancellation) override;
  // Clamped to -100..100.
  Task<void> SetTintAsync(double tint, CancellationToken cancellation) override;
  // Each channel clamped to 0-100.
  Task<void> SetRgbwAsync(RgbwLevels levels, CancellationToken cancellation) override;

 protected:
  void ReadLocked(LightReading& reading) const override {
    MockTunableLight::ReadLocked(reading);
    reading.Tint = tint_;
    reading.Rgbw = rgbw_;
  }

 private:
  double tint_ = 0;
  RgbwLevels rgbw_{};
};

}  // namespace lumora::core
