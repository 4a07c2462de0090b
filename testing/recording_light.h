// A light that records every call made on it, in order, with the value passed: the proof of a
// controller's write order. Several recording lights may share one CallLog to show how their
// writes interleave. It implements every writable ability (tunable white with tint, colour, RGBW,
// passing output, power-write confirmation), and a call can be made to fail.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_interfaces.h"

namespace lumora::testing {

struct LightCall {
  std::string light_id;
  std::string method;  // "SetIsOnAsync", "SetTemperatureAsync", ...
  std::string value;   // the argument as text: "True", "3000", "Color (A = 255, ...)", "" for none

  friend bool operator==(const LightCall&, const LightCall&) = default;
};

std::ostream& operator<<(std::ostream& out, const LightCall& call);

class CallLog {
 public:
  void Record(LightCall call);
  std::vector<LightCall> Calls() const;
  // "method value" per call ("SetIsOnAsync True"); "method" alone when the value is empty.
  std::vector<std::string> Lines() const;
  void Clear();

  // The next call of `method` (on any light of this log) is recorded and then throws `error`.
  void FailNext(std::string method, std::exception_ptr error);
  // Called by the light after recording: throws when a failure was armed for the method.
  void ThrowIfArmed(const std::string& method);

 private:
  mutable std::mutex mu_;
  std::vector<LightCall> calls_;
  std::vector<std::pair<std::string, std::exception_ptr>> armed_;
};

class RecordingLight final : public virtual core::ITintableWhiteLight,
                             public virtual core::IColourLight,
                             public virtual core::IRgbwLight,
                             public virtual core::ITransientOutputLight,
                             public virtual core::IPowerWriteConfirmation {
 public:
  explicit RecordingLight(std::string id, std::shared_ptr<CallLog> log = nullptr,
                          std::string name = "Recording light",
                          core::KelvinRange range = {2900, 7000});

  CallLog& Log() { return *log_; }
  std::shared_ptr<CallLog> SharedLog() const { return log_; }

  std::string Id() const override { return id_; }
  std::string Name() const override { return name_; }
  core::LightBrand Brand() const override { return core::LightBrand::Mock; }
  core::Connectivity Connectivity() const override { return core::Connectivity::WiFi; }
  bool IsOn() const override;
  double Brightness() const override;
  util::Color Colour() const override;
  core::LightAvailability Availability() const override;
  double Temperature() const override;
  core::KelvinRange TemperatureRange() const override { return range_; }
  double Tint() const override;
  core::RgbwLevels Rgbw() const override;
  core::Event<std::string>& PropertyChanged() override { return property_changed_; }

  core::Task<void> SetIsOnAsync(bool on, core::CancellationToken cancellation) override;
  core::Task<void> SetBrightnessAsync(double brightness,
                                      core::CancellationToken cancellation) override;
  core::Task<void> SetTemperatureAsync(double kelvin,
                                       core::CancellationToken cancellation) override;
  core::Task<void> SetTintAsync(double tint, core::CancellationToken cancellation) override;
  core::Task<void> SetColourAsync(util::Color colour,
                                  core::CancellationToken cancellation) override;
  core::Task<void> SetRgbwAsync(core::RgbwLevels levels,
                                core::CancellationToken cancellation) override;
  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken cancellation) override;
  core::Task<void> EndTransientAsync(core::CancellationToken cancellation) override;
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken cancellation) override;

  // What ConfirmPowerWriteAsync answers (true unless changed).
  void SetConfirmsPowerWrites(bool confirms);

 private:
  void Call(const char* method, std::string value);
  template <class T>
  void Store(T& field, T value, const char* property);

  const std::string id_;
  const std::string name_;
  const core::KelvinRange range_;
  const std::shared_ptr<CallLog> log_;
  mutable std::mutex mu_;
  bool is_on_ = false;
  double brightness_ = 0;
  util::Color colour_{255, 255, 255, 255};
  double temperature_;
  double tint_ = 0;
  core::RgbwLevels rgbw_{};
  bool confirms_power_writes_ = true;
  core::Event<std::string> property_changed_;
};

}  // namespace lumora::testing
