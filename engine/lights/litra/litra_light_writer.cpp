/*
 * Turns requested power, brightness and temperature into reports and sends them from one loop. The
 * Request methods merge the newest value into a shared pending set; the loop runs SendPass, which
 * takes that set, sends up to three reports and lands the fields it attempted. A request made
 * during a pass waits in the pending set for a later one.
 */
#include "engine/lights/litra/litra_light_writer.h"

#include <algorithm>
#include <cmath>

#include "engine/lights/litra/litra_command.h"

namespace lumora::litra {
namespace {

using core::LightStateField;

// High byte first: 400 becomes 0x01, 0x90.
Report Word(const LitraModel& model, std::uint8_t function_byte, int value) {
  return HidppReport::Build(
      model.FeatureIndex, function_byte,
      {static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)});
}

}  // namespace

LitraLightWriter::LitraLightWriter(std::shared_ptr<ILitraLink> link, LitraModel model,
                                   core::Executor executor, core::IClock& clock,
                                   std::string light_id, FailureCallback on_failure)
    : LitraWriterFront("light", std::move(link), std::move(light_id), std::move(executor), clock,
                       std::move(on_failure),
                       [this](core::CancellationToken stop) { return SendPass(stop); }),
      model_(std::move(model)) {
  // Begun here and not in the base: the pass uses model_, which is initialised only after the
  // base.
  values_.Begin();
}

LitraLightWriter::~LitraLightWriter() = default;

Report LitraLightWriter::BuildPower(const LitraModel& model, bool on) {
  return HidppReport::Build(model.FeatureIndex, 0x1C, {static_cast<std::uint8_t>(on ? 1 : 0), 0});
}

Report LitraLightWriter::BuildBrightness(const LitraModel& model, int percent) {
  const int p = std::clamp(percent, 0, 100);
  const double span = static_cast<double>(model.MaxLumen - model.MinLumen);
  // nearbyint rounds halves to even in the default mode: 25 % of a 370 lm span is 92.5, giving 92,
  // or 122 lm above a minimum of 30.
  const int lumens =
      std::clamp(model.MinLumen + static_cast<int>(std::nearbyint(span * (p / 100.0))),
                 model.MinLumen, model.MaxLumen);
  return Word(model, 0x4C, lumens);
}

Report LitraLightWriter::BuildTemperature(const LitraModel& model, int kelvin) {
  const int k = std::clamp(kelvin, model.MinKelvin, model.MaxKelvin);
  const int rounded = static_cast<int>(std::nearbyint(k / 100.0)) * 100;
  // Clamped again because rounding can leave a range whose ends are no multiples of 100: with a
  // minimum of 2740 K, 2740 would round to 2700.
  return Word(model, 0x9C, std::clamp(rounded, model.MinKelvin, model.MaxKelvin));
}

void LitraLightWriter::RequestOnOff(bool on, Start start) {
  // The fill captures by reference, so it must run before Enqueue returns.
  Enqueue("power", start, [&](Values& v) { v.power = on; });
}

void LitraLightWriter::RequestBrightness(int percent, Start start) {
  Enqueue("brightness", start, [&](Values& v) { v.brightness = percent; });
}

void LitraLightWriter::RequestTemperature(int kelvin, Start start) {
  Enqueue("temperature", start, [&](Values& v) { v.temperature = kelvin; });
}

void LitraLightWriter::RequestOnOffAndBrightness(bool on, int percent, Start start) {
  // Both values go in with one fill, so that a pass takes them together.
  Enqueue("power and brightness", start, [&](Values& v) {
    v.power = on;
    v.brightness = percent;
  });
}

bool LitraLightWriter::HasAnyOutstanding() const {
  return HasOutstanding(LightStateField::Power) || HasOutstanding(LightStateField::Brightness) ||
         HasOutstanding(LightStateField::Temperature);
}

core::Task<lights::kit::CoalescingWriter::Answer<LitraAck>> LitraLightWriter::Send(
    Report report, core::CancellationToken stop) {
  return lights::kit::CoalescingWriter::Attempt(
      LitraCommand::SendAsync(link_, std::move(report), clock_, stop), stop);
}

core::Task<bool> LitraLightWriter::SendPass(core::CancellationToken stop) {
  const Values taken = values_.Take();
  lights::kit::Fields attempted;
  // The latest send's; each later quantity goes only after the one before went through.
  lights::kit::CoalescingWriter::Outcome outcome;
  if (taken.power) {
    attempted.Add(LightStateField::Power);
    const auto answer = co_await Send(BuildPower(model_, *taken.power), stop);
    outcome = answer;
    // Anything but an acknowledgement counts as not delivered, even where the send itself did not
    // fail.
    const std::optional<bool> delivered =
        answer.value == LitraAck::Acknowledged ? taken.power : std::nullopt;
    // A newer power request keeps the delivery pending for its own pass.
    values_.WithLock([&](const Values& pending) { SettlePowerLocked(pending, delivered); });
  }
  // Delivered() also has to hold for an outcome with no send yet, or a brightness requested alone
  // would never go out.
  if (taken.brightness && outcome.Delivered()) {
    attempted.Add(LightStateField::Brightness);
    outcome = co_await Send(BuildBrightness(model_, *taken.brightness), stop);
  }
  if (taken.temperature && outcome.Delivered()) {
    attempted.Add(LightStateField::Temperature);
    outcome = co_await Send(BuildTemperature(model_, *taken.temperature), stop);
  }
  if (outcome.stopped) {
    // A stopped pass lands an empty set: no quantity is reported as attempted, even one already
    // sent.
    values_.Land({});
    co_return false;
  }
  // Nothing more is sent after a failed report, so this is the pass's one failure.
  if (outcome.failure && on_failure_) on_failure_(outcome.failure);
  // Also after a failure: the gate then holds back reads that a lost write would leave stale.
  values_.Land(attempted);
  co_return true;
}

}  // namespace lumora::litra
