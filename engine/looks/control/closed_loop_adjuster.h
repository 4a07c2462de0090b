// The closed loop's adjustment pass as steps over plain records: the pass solves the look,
// writes it, reads the face again, learns from what the move did and keeps the move or takes it
// back, a few iterations per pass. It works on its controller's lights, look and bookkeeping.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/looks/face_readings.h"
#include "engine/looks/face_sample.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_solver.h"
#include "engine/looks/lighting_target.h"

namespace lumora::looks {

class LightingController;

class ClosedLoopAdjuster {
 public:
  using ControllerList = std::vector<std::shared_ptr<core::ILightController>>;

  explicit ClosedLoopAdjuster(LightingController& controller) : c_(controller) {}
  ClosedLoopAdjuster(const ClosedLoopAdjuster&) = delete;
  ClosedLoopAdjuster& operator=(const ClosedLoopAdjuster&) = delete;

  // One adjustment pass; true when the look is not settled yet and the caller may run another.
  core::Task<bool> AdjustAsync(std::shared_ptr<IFaceSampler> sampler, ControllerList lights,
                               LightingTarget target, FaceSample sample, bool continuous,
                               core::CancellationToken token, bool fresh);

 private:
  // One adjustment pass's values from its start to its end.
  struct AdjustPass {
    ControllerList Lights{};
    bool Continuous = false;
    bool Fresh = false;
    ProfilePtr Profile{};
    LightingTarget Uncapped{};
    LightingTarget Target{};
    std::string Preset{};
    bool BuiltIn = false;
    bool Moonlight = false;
    LightPosition KeySide = LightPosition::Front;
    int MaxIterations = 3;
    bool WarningAtStart = false;
    int Writes = 0;
    LightingOutcome Outcome = LightingOutcome::ClosestMatch;
    double Gain = 1;                       // the product of the move gains learned in the pass
    std::optional<FaceSample> LastGood{};  // raw
    FaceSample RawBefore{};
    FaceSample Sample{};     // followed, as the next iteration starts from it
    FaceSample Reference{};  // followed, what the next iteration is judged against
    FaceSample Start{};
    ProfilePtr Model{};
    LightingSolution State{};
    LightingSolution Applied{};
    int Iteration = 0;
    std::optional<LightingSolution> Stepped{};
    bool Settled = false;
    bool Observed = false;  // a calibration observation was recorded
    bool EndedEarly = false;
  };
  // One iteration's move and what the face did after it.
  struct PassMove {
    bool FirstIteration = false;
    bool Ramp = false;
    LightingSolution Solution{};
    bool Changes = false;
    ProfilePtr CalibrationModel{};
    std::shared_ptr<const std::vector<util::LinearRgb>> PredictedBefore{};
    std::shared_ptr<const std::vector<util::LinearRgb>> PredictedAfter{};
    LightingSolution Moved{};
    int Dims = 0;
    std::optional<FaceSample> RawAfter{};
    std::exception_ptr ReadFailure{};
    bool TooBright = false;
    bool AllAtLimit = false;
    bool Mismatch = false;
  };
  AdjustPass BeginPass(ControllerList lights, const LightingTarget& target,
                       const FaceSample& sample, bool continuous, bool fresh);
  void StartPass(AdjustPass& pass);
  bool KeepsIterating(const AdjustPass& pass) const;
  core::Task<void> IterateAsync(AdjustPass& pass, IFaceSampler& sampler,
                                core::CancellationToken token);
  PassMove PlanMove(const AdjustPass& pass) const;
  core::Task<void> MakeMoveAsync(AdjustPass& pass, PassMove& move, core::CancellationToken token);
  core::Task<void> ReadAfterMoveAsync(AdjustPass& pass, PassMove& move, IFaceSampler& sampler,
                                      core::CancellationToken token);
  core::Task<void> TakeBackFailedMoveAsync(AdjustPass& pass, const PassMove& move,
                                           core::CancellationToken token);
  FaceSample LearnFromMove(AdjustPass& pass, PassMove& move);
  void ApplyColourGain(AdjustPass& pass, PassMove& move, const FaceSample& after);
  void ApplyMoveGain(AdjustPass& pass, PassMove& move, const FaceSample& after);
  bool StepMoonlightBack(AdjustPass& pass, const PassMove& move) const;
  core::Task<void> TakeBackMoveAsync(AdjustPass& pass, const PassMove& move, IFaceSampler& sampler,
                                     core::CancellationToken token);
  void KeepMove(AdjustPass& pass, const PassMove& move, const FaceSample& after);
  void TrackStall(const AdjustPass& pass, bool within);
  bool FinishPass(AdjustPass& pass);

  LightingController& c_;
};

}  // namespace lumora::looks
