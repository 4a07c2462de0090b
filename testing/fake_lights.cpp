/*
 * Implements in-memory lights whose async setters finish without suspending. Those setters go
 * through Report methods, which end in Store: it writes the field under mu_, then raises the
 * property's event after unlocking. The trait setters lock mu_ directly and raise nothing. mu_
 * isn't recursive, so code that holds it must not call a getter, Store or a Report method; the
 * intent light's methods are ordered around that.
 */
#include "testing/fake_lights.h"

namespace lumora::testing {

FakeLight::FakeLight(std::string id, std::string name)
    : id_(std::move(id)), name_(std::move(name)) {}

std::string FakeLight::Name() const { return Load(name_); }
core::LightBrand FakeLight::Brand() const { return Load(brand_); }
std::optional<std::string> FakeLight::Model() const { return Load(model_); }
core::LightIcon FakeLight::Icon() const { return Load(icon_); }
core::Connectivity FakeLight::Connectivity() const { return Load(connectivity_); }
bool FakeLight::IsOn() const { return Load(is_on_); }
double FakeLight::Brightness() const { return Load(brightness_); }
util::Color FakeLight::Colour() const { return Load(colour_); }
core::LightAvailability FakeLight::Availability() const { return Load(availability_); }
std::optional<std::string> FakeLight::Serial() const { return Load(serial_); }
bool FakeLight::IsUserRemovable() const { return Load(user_removable_); }

core::Task<void> FakeLight::SetIsOnAsync(bool on, core::CancellationToken) {
  ReportIsOn(on);
  co_return;
}

// The value is stored as given, without clamping, so 150 reads back as 150. The token is unnamed
// and never looked at.
core::Task<void> FakeLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  ReportBrightness(brightness);
  co_return;
}

void FakeLight::SetName(std::string name) {
  std::lock_guard lock(mu_);
  name_ = std::move(name);
}
void FakeLight::SetBrand(core::LightBrand brand) {
  std::lock_guard lock(mu_);
  brand_ = brand;
}
void FakeLight::SetModel(std::optional<std::string> model) {
  std::lock_guard lock(mu_);
  model_ = std::move(model);
}
void FakeLight::SetSerial(std::optional<std::string> serial) {
  std::lock_guard lock(mu_);
  serial_ = std::move(serial);
}
void FakeLight::SetIcon(core::LightIcon icon) {
  std::lock_guard lock(mu_);
  icon_ = icon;
}
void FakeLight::SetConnectivity(core::Connectivity connectivity) {
  std::lock_guard lock(mu_);
  connectivity_ = connectivity;
}
void FakeLight::SetUserRemovable(bool removable) {
  std::lock_guard lock(mu_);
  user_removable_ = removable;
}

// Store doesn't compare with the old value, so reporting true twice raises the event twice.
void FakeLight::ReportIsOn(bool on) { Store(is_on_, on, core::light_property::kIsOn); }
void FakeLight::ReportBrightness(double brightness) {
  Store(brightness_, brightness, core::light_property::kBrightness);
}
void FakeLight::ReportColour(util::Color colour) {
  Store(colour_, colour, core::light_property::kColour);
}
void FakeLight::ReportAvailability(core::LightAvailability availability) {
  Store(availability_, availability, core::light_property::kAvailability);
}

// Starts at the low end of the range, 2900 with the default one. Later temperatures aren't checked
// against range_.
FakeTunableWhiteLight::FakeTunableWhiteLight(std::string id, core::KelvinRange range,
                                             std::string name)
    : FakeLight(std::move(id), std::move(name)), range_(range), temperature_(range.Minimum) {}

core::Task<void> FakeTunableWhiteLight::SetTemperatureAsync(double kelvin,
                                                            core::CancellationToken) {
  ReportTemperature(kelvin);
  co_return;
}

FakeTintableLight::FakeTintableLight(std::string id, core::KelvinRange range, std::string name)
    : FakeTunableWhiteLight(std::move(id), range, std::move(name)) {}

core::Task<void> FakeTintableLight::SetTintAsync(double tint, core::CancellationToken) {
  ReportTint(tint);
  co_return;
}

FakeIntentLight::FakeIntentLight(std::string id, core::LightCapabilities capabilities,
                                 std::string name)
    : FakeLight(std::move(id), std::move(name)), capabilities_(std::move(capabilities)) {
  // The first tone offered becomes the starting mode; with no tones, mode_ stays empty.
  const auto tones = capabilities_.Tones();
  if (!tones.empty()) mode_ = tones.front().Id;
}

core::LightControlState FakeIntentLight::StateNow() const {
  core::LightControlState state;
  // These getters each lock mu_, so they must run before the guard below; after it, the same
  // thread would lock the mutex twice.
  state.IsOn = IsOn();
  state.Brightness = Brightness();
  state.Colour = Colour();
  state.Availability = Availability();
  std::lock_guard lock(mu_);
  state.Mode = mode_;
  state.TemperatureK = temperature_;
  state.Tint = tint_;
  state.Rgbw = rgbw_;
  return state;
}

core::Task<core::ApplyResult> FakeIntentLight::ApplyAsync(core::LightIntent intent,
                                                          core::CancellationToken) {
  // Mode() locks mu_, so resolving has to come before the guard below.
  const core::ResolvedIntent resolved =
      core::LightIntentResolver::Resolve(intent, capabilities_, Mode());
  {
    std::lock_guard lock(mu_);
    intents_.push_back(intent);
  }
  // An empty Power equals neither true nor false, so such an intent leaves is_on_ alone. On goes
  // first and off last: on with brightness 40 raises the power event, then the brightness event,
  // while off comes after the other values are stored.
  if (resolved.Power == true) ReportIsOn(true);
  // The whole optional is passed because Store needs field and value to be of one type; the plain
  // fields below take the unwrapped value.
  if (resolved.Mode) Store(mode_, resolved.Mode, core::light_property::kMode);
  if (resolved.TemperatureK) {
    Store(temperature_, *resolved.TemperatureK, core::light_property::kTemperature);
  }
  if (resolved.Tint) Store(tint_, *resolved.Tint, core::light_property::kTint);
  if (resolved.Colour) ReportColour(*resolved.Colour);
  if (resolved.Rgbw) Store(rgbw_, *resolved.Rgbw, core::light_property::kRgbw);
  if (resolved.Brightness) ReportBrightness(*resolved.Brightness);
  if (resolved.Power == false) ReportIsOn(false);
  co_return core::ApplyResult{StateNow(), resolved.Adjustments};
}

}  // namespace lumora::testing
