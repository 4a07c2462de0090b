/*
 * Each asynchronous call on the light goes through the log before it touches the light's own
 * state: it is recorded, then fails if a failure was armed for that method, and only then stores
 * its value and raises the property change. The log and the light have a mutex each, so calls and
 * reads may come from several threads. Neither mutex is held while a change is raised or an armed
 * error is thrown.
 */
#include "testing/recording_light.h"

#include <algorithm>
#include <ostream>

#include "engine/util/number_text.h"

namespace lumora::testing {

namespace {

std::string Text(bool v) { return v ? "True" : "False"; }
std::string Text(double v) { return util::FormatShortest(v); }

}  // namespace

std::ostream& operator<<(std::ostream& out, const LightCall& call) {
  return out << call.light_id << ": " << call.method << " " << call.value;
}

void CallLog::Record(LightCall call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
}

std::vector<LightCall> CallLog::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// Calls takes the lock and returns a copy, so this method must not lock as well: std::mutex is not
// recursive. An entry with method SetIsOnAsync and value True gives "SetIsOnAsync True";
// EndTransientAsync has no value and stands alone, without a trailing space.
std::vector<std::string> CallLog::Lines() const {
  std::vector<std::string> lines;
  for (const auto& c : Calls())
    lines.push_back(c.value.empty() ? c.method : c.method + " " + c.value);
  return lines;
}

void CallLog::Clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

// Armed failures queue up: arming the same method twice fails its next two calls, in the order
// armed. The error must hold an exception, because std::rethrow_exception does not accept a null
// pointer.
void CallLog::FailNext(std::string method, std::exception_ptr error) {
  std::lock_guard lock(mu_);
  armed_.emplace_back(std::move(method), std::move(error));
}

void CallLog::ThrowIfArmed(const std::string& method) {
  std::exception_ptr error;
  {
    std::lock_guard lock(mu_);
    const auto it = std::find_if(armed_.begin(), armed_.end(),
                                 [&](const auto& a) { return a.first == method; });
    if (it == armed_.end()) return;
    error = it->second;
    // Erased before the throw, so that one arming fails one call and the next call of the method
    // goes through.
    armed_.erase(it);
  }
  std::rethrow_exception(error);
}

// Without a log the light makes its own, so log_ is never null and needs no check later. The
// temperature starts at the lower end of the range (2900 with the default), so a read before the
// first write already lies within it.
RecordingLight::RecordingLight(std::string id, std::shared_ptr<CallLog> log, std::string name,
                               core::KelvinRange range)
    : id_(std::move(id)),
      name_(std::move(name)),
      range_(range),
      log_(log ? std::move(log) : std::make_shared<CallLog>()),
      temperature_(range.Minimum) {}

bool RecordingLight::IsOn() const {
  std::lock_guard lock(mu_);
  return is_on_;
}
double RecordingLight::Brightness() const {
  std::lock_guard lock(mu_);
  return brightness_;
}
util::Color RecordingLight::Colour() const {
  std::lock_guard lock(mu_);
  return colour_;
}
core::LightAvailability RecordingLight::Availability() const {
  return core::LightAvailability::Ready;
}
double RecordingLight::Temperature() const {
  std::lock_guard lock(mu_);
  return temperature_;
}
double RecordingLight::Tint() const {
  std::lock_guard lock(mu_);
  return tint_;
}
core::RgbwLevels RecordingLight::Rgbw() const {
  std::lock_guard lock(mu_);
  return rgbw_;
}

void RecordingLight::SetConfirmsPowerWrites(bool confirms) {
  std::lock_guard lock(mu_);
  confirms_power_writes_ = confirms;
}

// Recording comes first so that a call made to fail still shows in the log. The throw then leaves
// the calling method before its Store, so the light keeps its old value and raises nothing.
void RecordingLight::Call(const char* method, std::string value) {
  log_->Record({id_, method, std::move(value)});
  log_->ThrowIfArmed(method);
}

// The lock ends before the change is raised, so a handler may read the light's getters without
// deadlocking on mu_. The value is stored as given, without clamping to the range, and the change
// is raised even when the value equals the old one.
template <class T>
void RecordingLight::Store(T& field, T value, const char* property) {
  {
    std::lock_guard lock(mu_);
    field = std::move(value);
  }
  property_changed_.Raise(property);
}

core::Task<void> RecordingLight::SetIsOnAsync(bool on, core::CancellationToken) {
  Call("SetIsOnAsync", Text(on));
  Store(is_on_, on, core::light_property::kIsOn);
  co_return;
}

core::Task<void> RecordingLight::SetBrightnessAsync(double brightness, core::CancellationToken) {
  Call("SetBrightnessAsync", Text(brightness));
  Store(brightness_, brightness, core::light_property::kBrightness);
  co_return;
}

core::Task<void> RecordingLight::SetTemperatureAsync(double kelvin, core::CancellationToken) {
  Call("SetTemperatureAsync", Text(kelvin));
  Store(temperature_, kelvin, core::light_property::kTemperature);
  co_return;
}

core::Task<void> RecordingLight::SetTintAsync(double tint, core::CancellationToken) {
  Call("SetTintAsync", Text(tint));
  Store(tint_, tint, core::light_property::kTint);
  co_return;
}

core::Task<void> RecordingLight::SetColourAsync(util::Color colour, core::CancellationToken) {
  Call("SetColourAsync", colour.ToString());
  Store(colour_, colour, core::light_property::kColour);
  co_return;
}

core::Task<void> RecordingLight::SetRgbwAsync(core::RgbwLevels levels, core::CancellationToken) {
  Call("SetRgbwAsync", levels.ToString());
  Store(rgbw_, levels, core::light_property::kRgbw);
  co_return;
}

core::Task<void> RecordingLight::SetTransientBrightnessAsync(double brightness,
                                                             core::CancellationToken) {
  // Passing output is only logged: Brightness() keeps the last value set by SetBrightnessAsync,
  // and no change is raised.
  Call("SetTransientBrightnessAsync", Text(brightness));
  co_return;
}

core::Task<void> RecordingLight::EndTransientAsync(core::CancellationToken) {
  Call("EndTransientAsync", "");
  co_return;
}

// The answer comes from the flag alone and is not compared with IsOn. The flag is copied out under
// the lock, after the call has been logged and any armed failure thrown.
core::Task<bool> RecordingLight::ConfirmPowerWriteAsync(bool on, core::CancellationToken) {
  Call("ConfirmPowerWriteAsync", Text(on));
  bool confirms = false;
  {
    std::lock_guard lock(mu_);
    confirms = confirms_power_writes_;
  }
  co_return confirms;
}

}  // namespace lumora::testing
