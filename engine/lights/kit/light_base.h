// The ILight plumbing every maker's light repeats: what names the light, the state the engine
// believes in behind the light's one small lock, and the change event, raised only after that lock
// is released. A maker's light derives from it and keeps its own wire: what a set sends, what a
// report changes and what else it stores.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/model/i_light.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/light_reading.h"

namespace lumora::lights::kit {

// The shown values' getters are final and Read() answers the same ones; a light whose
// availability is its link's state says so through LinkAvailability().
class LightBase : public virtual core::ITransientOutputLight, public core::ILightReading {
 public:
  struct Identity {
    std::string id;
    std::string name;
    core::LightBrand brand = core::LightBrand::Mock;
    core::Connectivity connectivity = core::Connectivity::WiFi;
    std::optional<std::string> serial;
    std::optional<std::string> model;
    bool user_removable = false;
  };
  struct State {
    bool is_on = false;
    double brightness = 10;
    core::LightAvailability availability = core::LightAvailability::Ready;
    util::Color colour{255, 255, 255, 255};
  };

  LightBase(Identity identity, State state);

  std::string Id() const override { return identity_.id; }
  std::string Name() const override { return identity_.name; }
  core::LightBrand Brand() const override { return identity_.brand; }
  std::optional<std::string> Model() const override { return Load(identity_.model); }
  core::LightIcon Icon() const override { return Load(icon_); }
  core::Connectivity Connectivity() const override { return Load(identity_.connectivity); }
  std::optional<std::string> Serial() const override { return identity_.serial; }
  bool IsUserRemovable() const override { return identity_.user_removable; }
  bool IsOn() const final { return Load(is_on_); }
  double Brightness() const final { return Load(brightness_); }
  util::Color Colour() const final { return Load(colour_); }
  core::LightAvailability Availability() const final;
  core::LightReading Read() const final;
  core::Event<std::string>& PropertyChanged() override { return property_changed_; }
  bool ReportsFrameDelivery() const override { return true; }

  // The provider's side, before the light is handed out: no events.
  void SetIdentity(std::optional<std::string> model, core::LightIcon icon);
  void SetModel(std::optional<std::string> model);
  void SetIcon(core::LightIcon icon);
  void SetConnectivity(core::Connectivity connectivity);
  // Raises Availability when the value changed.
  void SetAvailability(core::LightAvailability availability);

 protected:
  // The names of the properties a step changed, raised in order once the lock is released.
  using Changes = std::vector<std::string>;

  // A double counts as changed when it differs; two NaN values are equal.
  static bool Differs(double before, double after);
  // Stores `value` when it differs; true on a change.
  template <class T>
  static bool Store(T& member, const T& value) {
    if constexpr (std::is_same_v<T, double>) {
      if (!Differs(member, value)) return false;
    } else {
      if (member == value) return false;
    }
    member = value;
    return true;
  }
  // Stores `value` when it differs and notes `name` in `changes`; true on a change.
  template <class T>
  static bool Change(T& member, const T& value, const char* name, Changes& changes) {
    if (!Store(member, value)) return false;
    changes.emplace_back(name);
    return true;
  }
  // Change() under the light's lock, for a step that stores one value.
  template <class T>
  bool Update(T& member, const T& value, const char* name, Changes& changes) {
    std::lock_guard lock(mu_);
    return Change(member, value, name, changes);
  }
  // Outside the lock.
  void Raise(const Changes& changes);
  void Raise(const char* name) { property_changed_.Raise(name); }

  // The link's state for a light that shows it as its availability instead of a stored one;
  // read outside the light's lock.
  virtual std::optional<core::LightAvailability> LinkAvailability() const { return std::nullopt; }

  // A copy of one member, read under the light's lock.
  template <class T>
  T Load(const T& member) const {
    std::lock_guard lock(mu_);
    return member;
  }

  mutable std::mutex mu_;
  // Under mu_.
  bool is_on_;
  double brightness_;
  util::Color colour_;
  core::LightAvailability availability_;

 private:
  core::Event<std::string> property_changed_;
  // The model and the connectivity under mu_; the rest never changes.
  Identity identity_;
  core::LightIcon icon_ = core::LightIcon::Default;  // under mu_
};

// The faces of a light whose `Base` keeps its tone: Temperature(), TemperatureRange() and
// SetTemperatureCore(kelvin) for tunable white, SetColourCore(colour) for colour; a set stores
// the value and hands it to the writer at once.
template <class Base>
class WhiteOf : public Base, public core::ITunableWhiteLight {
 public:
  using Base::Base;
  double Temperature() const override { return Base::Temperature(); }
  core::KelvinRange TemperatureRange() const override { return Base::TemperatureRange(); }
  core::Task<void> SetTemperatureAsync(double kelvin, core::CancellationToken) override {
    this->SetTemperatureCore(kelvin);
    co_return;
  }
};

template <class Base>
class ColourOf : public Base, public core::IColourLight {
 public:
  using Base::Base;
  core::Task<void> SetColourAsync(util::Color colour, core::CancellationToken) override {
    this->SetColourCore(colour);
    co_return;
  }
};

template <class Base>
class Sealed final : public Base {
 public:
  using Base::Base;
};

// A light's four classes over `Base`: dimmable only, tunable white, colour, and both.
template <class Base, class Both = Sealed<ColourOf<WhiteOf<Base>>>>
struct FeatureClasses {
  using Dimmable = Sealed<Base>;
  using White = Sealed<WhiteOf<Base>>;
  using Colour = Sealed<ColourOf<Base>>;

  // The class the features pick, made with `args`.
  template <class... Args>
  static std::shared_ptr<Base> Make(bool white, bool colour, Args&&... args) {
    if (white && colour) return std::make_shared<Both>(std::forward<Args>(args)...);
    if (white) return std::make_shared<White>(std::forward<Args>(args)...);
    if (colour) return std::make_shared<Colour>(std::forward<Args>(args)...);
    return std::make_shared<Dimmable>(std::forward<Args>(args)...);
  }
};

}  // namespace lumora::lights::kit
