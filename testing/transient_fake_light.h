// A light with passing output for effect tests: logs each frame's time and level on the clock it
// is given, can report frame delivery (each frame then takes a set time to arrive), can hold its
// put-back forever, and answers power confirmations true, false or never.
#pragma once

#include <optional>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/core/model/light_interfaces.h"
#include "testing/fake_lights.h"

namespace lumora::testing {

class TransientFakeLight final : public WithColour<FakeTunableWhiteLight>,
                                 public virtual core::ITransientOutputLight,
                                 public core::IPowerWriteConfirmation {
 public:
  struct Frame {
    core::TimePoint at;
    double level;
  };
  enum class Confirmation { True, False, Never };

  TransientFakeLight(std::string id, core::IClock& clock);

  core::Task<void> SetTransientBrightnessAsync(double brightness,
                                               core::CancellationToken cancellation) override;
  bool ReportsFrameDelivery() const override;
  core::Task<void> EndTransientAsync(core::CancellationToken cancellation) override;
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken cancellation) override;

  // Each frame completes only after `delivery` on the clock; none: frames complete at once and
  // delivery is not reported.
  void SetFrameDelivery(std::optional<core::Duration> delivery);
  // How the put-back (EndTransientAsync) ends: at once, never by itself (only its cancellation
  // ends it), or held until released, whatever its cancellation says.
  enum class EndMode { AtOnce, UntilCancelled, Held };
  void SetEndMode(EndMode mode);
  // Lets every held put-back finish.
  void ReleaseEnds();
  void SetConfirmation(Confirmation answer);
  // Every later frame write fails.
  void SetFailFrames(bool fail);

  std::vector<Frame> Frames() const;
  int Ends() const;
  // Whether a passing level shows now (a frame written and not ended since).
  bool InTransient() const;

 private:
  core::IClock& clock_;
  std::optional<core::Duration> delivery_;
  EndMode end_mode_ = EndMode::AtOnce;
  core::Completion<> released_;
  bool fail_frames_ = false;
  Confirmation confirmation_ = Confirmation::True;
  std::vector<Frame> frames_;
  int ends_ = 0;
  bool in_transient_ = false;
};

}  // namespace lumora::testing
