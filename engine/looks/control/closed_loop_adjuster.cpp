/*
 * Runs one adjustment pass as a coroutine over an AdjustPass record. Each iteration plans a move,
 * writes it to the lights, reads the face again, learns gains from the difference, and then keeps
 * the move or takes it back. State and Sample describe where the next move starts, while Applied
 * and Reference hold the last accepted lights and face, to which a rejected move returns. Raw
 * samples serve the calibration check and followed ones the solving and judging, so the two must
 * not be mixed. Outcome, errors and status go to the controller when the pass ends.
 */
#include "engine/looks/control/closed_loop_adjuster.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "engine/looks/control/closed_loop_steps.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/profile_learning.h"
#include "engine/looks/face_readings.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

using namespace closed_loop;

// Both forms of the target are kept. The solver and the deadbands work with the capped one, but
// the ceiling recognises its look by equality, so lowering it needs the uncapped one; a scaled
// copy would count as another look.
ClosedLoopAdjuster::AdjustPass ClosedLoopAdjuster::BeginPass(ControllerList lights,
                                                             const LightingTarget& target,
                                                             const FaceSample& sample,
                                                             bool continuous, bool fresh) {
  c_.loop_.ToleranceSnapshot = c_.look_.Tolerances;
  AdjustPass pass;
  pass.Lights = std::move(lights);
  pass.Continuous = continuous;
  pass.Fresh = fresh;
  pass.LastGood = sample;
  pass.Profile = c_.look_.Profile;
  pass.Uncapped = target;
  pass.Target = c_.Capped(target);
  pass.RawBefore = sample;
  return pass;
}

// Steps 2 to 8 of the start of a pass: the followed sample, the model and the pass's limits.
void ClosedLoopAdjuster::StartPass(AdjustPass& pass) {
  const LightingTarget& target = pass.Target;
  const LightingProfile& profile = *pass.Profile;
  pass.Preset = target.PresetId.value_or(std::string());
  pass.BuiltIn = LightingPresets::IsPreset(pass.Preset);
  pass.Sample = c_.FollowModelExposure(target, pass.RawBefore, pass.Lights);
  pass.Model = LightingProfile::ForPreset(c_.CameraModel(pass.Profile, pass.Sample), pass.Preset);
  pass.State = c_.SolutionFromState(*pass.Model, pass.Lights);
  // The residual ties the model to the face as it was read, which takes a usable face. State
  // carries the model's predictions, so it has to be worked out again whenever the model changes.
  if (Usable(pass.Sample)) {
    pass.Model = c_.WithResidual(pass.Model, pass.Sample, pass.State, target);
    pass.State = c_.SolutionFromState(*pass.Model, pass.Lights);
  }
  // Until a move is accepted, taking back means returning to the lights as they were when the pass
  // began.
  pass.Applied = pass.State;
  pass.Reference = pass.Sample;
  pass.Start = pass.Sample;
  pass.WarningAtStart = c_.look_.LightingChangedWarning;
  pass.Moonlight = pass.Preset == "moonlight" && target.IntensityPercent > 0;
  if (pass.Moonlight) {
    if (target.KeySide) {
      pass.KeySide = *target.KeySide;
    } else {
      LightIdSet ids;
      for (const auto& light : pass.Lights) ids.insert(light->Id());
      pass.KeySide = LightingPresets::DefaultKeySide(profile, ids);
    }
  }
  pass.MaxIterations = pass.BuiltIn ? 4 : 3;
}

// A fresh pass makes its first iteration even when the face is already within the deadbands. A
// health count of three stops further moves, unless the warning was already showing at the start;
// FinishPass clears that warning.
bool ClosedLoopAdjuster::KeepsIterating(const AdjustPass& pass) const {
  return pass.Iteration < pass.MaxIterations &&
         ((pass.Fresh && pass.Iteration == 0) || !c_.WithinDeadbands(pass.Target, pass.Sample)) &&
         (c_.look_.Health.Count() < 3 || pass.WarningAtStart);
}

// Steps 2 to 6 of an iteration: the solution to move to and what the calibration predicts now.
ClosedLoopAdjuster::PassMove ClosedLoopAdjuster::PlanMove(const AdjustPass& pass) const {
  const LightingProfile& profile = *pass.Profile;
  const FaceSample& sample = pass.Sample;
  PassMove move;
  move.FirstIteration = pass.Fresh && pass.Iteration == 0;
  move.Ramp = pass.Continuous && !move.FirstIteration;
  std::optional<CameraControlStatus> exposure;
  std::optional<CameraControlStatus> white;
  if (sample.Camera && sample.Camera->Controls) {
    exposure = sample.Camera->Controls->Exposure;
    white = sample.Camera->Controls->WhiteBalance;
  }
  // The response counts as trusted when its state is known and the camera cannot compensate by
  // itself: either the profile is simulated, or exposure and white balance are both fixed. A
  // missing white balance status counts as not fixed.
  const bool trusted =
      c_.ResponseStateKnown(profile, sample) &&
      (profile.Source == FaceSource::Simulated ||
       (ProfileLearning::ExposureFixed(profile, exposure) && white && white->IsFixed()));
  // The first move of a fresh pass may go all the way if trusted, and later trusted moves are
  // limited to 25. Without trust the limit is 10, even for the first move.
  const double max_change = trusted ? (move.FirstIteration ? kInfinity : 25.0) : 10.0;
  const auto outputs = c_.OutputsOf(pass.Lights);
  // A half step left by StepMoonlightBack is taken as it is; solving again here could just repeat
  // the move that was rejected.
  move.Solution = pass.Stepped ? *pass.Stepped
                               : LightingSolver::Solve(
                                     pass.Model, pass.Target, c_.BrightnessOf(pass.Lights),
                                     &outputs, &c_.ActiveTolerances(), max_change, kChangeWeight);
  if (pass.Moonlight && !pass.Stepped) {
    LightingSolution s =
        c_.MoonlightBrightnessStep(profile, pass.KeySide, pass.State, move.Solution, true);
    if (AnyChange(pass.Lights, s)) move.Solution = std::move(s);
  }
  move.Changes = AnyChange(pass.Lights, move.Solution);
  if (!move.Changes) return move;
  // The calibration check uses the profile's camera model, not pass.Model, because pass.Model
  // already holds the residual and gains of this pass and would partly explain a drift away. It is
  // skipped for half steps and once an observation was recorded in this pass.
  if (!pass.Observed && !pass.Stepped && c_.ResponseStateKnown(profile, pass.RawBefore)) {
    move.CalibrationModel = c_.CameraModel(pass.Profile, pass.RawBefore);
  }
  if (move.CalibrationModel) {
    // This has to happen before the write, since the prediction is made from the lights' present
    // state.
    move.PredictedBefore = c_.SolutionFromState(*move.CalibrationModel, pass.Lights).Predicted;
  }
  return move;
}

// Steps 7 and 8: the write and the model of where the lights are now.
core::Task<void> ClosedLoopAdjuster::MakeMoveAsync(AdjustPass& pass, PassMove& move,
                                                   core::CancellationToken token) {
  if (pass.Continuous) c_.SetAdjusting();
  co_await c_.MoveLightsAsync(pass.Lights, move.Solution, move.Ramp, token);
  ++pass.Writes;
  move.Moved = WithOutcome(c_.SolutionFromState(*pass.Model, pass.Lights), move.Solution.Outcome);
  // From here on the new look is what a failed read falls back to, not the look before it. It has
  // not been confirmed by a reading, hence ClosestMatch, and the last good sample is dropped
  // because it shows the face under the old lights.
  if (move.FirstIteration) {
    pass.Applied = WithOutcome(move.Moved, LightingOutcome::ClosestMatch);
    pass.LastGood.reset();
  }
}

// Step 9: the read after the move; a face too bright for the camera is answered by dimming.
core::Task<void> ClosedLoopAdjuster::ReadAfterMoveAsync(AdjustPass& pass, PassMove& move,
                                                        IFaceSampler& sampler,
                                                        core::CancellationToken token) {
  while (!move.RawAfter) {
    // The exception is stored and dealt with after the handler, because co_await is not allowed
    // inside a catch block and dimming has to await.
    std::exception_ptr attempt;
    try {
      FaceSample s = co_await c_.ReadAsync(sampler, *pass.Profile, 3, token);
      if (!c_.ValidateCamera(s)) {
        throw std::logic_error(c_.camera_.CalibrationRequired.value_or(std::string()));
      }
      // A different subject or camera, a turned head or a face that stopped being usable would
      // make the change look like the work of the lights, so such a read counts as failed. If the
      // earlier sample was unusable there is nothing to compare, and just the head turn is
      // checked.
      if ((Usable(pass.Sample) &&
           (!Usable(s) || !FaceReadings::SameCameraAndSubject(pass.Sample, s))) ||
          c_.HeadTurned(s)) {
        throw UnstableFaceException(FaceInstability::Moving);
      }
      move.RawAfter = std::move(s);
    } catch (...) {
      attempt = std::current_exception();
    }
    if (!attempt) break;
    // A cancelled pass or a pending intervention leaves at once, without a move back from here
    // that could override the newer request.
    if (token.IsCancellationRequested() || c_.PendingIntervention()) {
      std::rethrow_exception(attempt);
    }
    const bool bright = IsTooBright(attempt);
    // Each dimming is followed by another read, up to kMaxDims times. Any other failure, or a face
    // still too bright after that, ends the loop with ReadFailure set.
    if (bright && move.Dims < kMaxDims) {
      ++move.Dims;
      co_await c_.MoveLightsAsync(pass.Lights, c_.Dimmed(*pass.Model, pass.Lights), move.Ramp,
                                  token);
      ++pass.Writes;
      continue;
    }
    move.ReadFailure = attempt;
    move.TooBright = bright;
    break;
  }
}

// A read after the move failed: the move is taken back, with a time limit of its own, and the
// pass ends (a failure of a pass that is not fresh propagates, unless the face was too bright).
core::Task<void> ClosedLoopAdjuster::TakeBackFailedMoveAsync(AdjustPass& pass, const PassMove& move,
                                                             core::CancellationToken token) {
  // The source is linked to the caller's token, so a cancellation still gets through before the
  // limit. Continuous passes get 17.5 seconds as their way back is ramped; others get 5.
  const core::CancellationSource timeout = core::CancellationSource::Linked({token});
  timeout.CancelAfter(*c_.clock_, std::chrono::milliseconds(pass.Continuous ? 17500 : 5000));
  co_await c_.MoveLightsAsync(pass.Lights, pass.Applied, pass.Continuous, timeout.Token());
  ++pass.Writes;
  // Reached needs a good reading within the deadbands to support it; the solver's word alone is
  // not enough.
  if (pass.Applied.Outcome == LightingOutcome::Reached &&
      !(pass.LastGood && c_.WithinDeadbands(pass.Target, pass.Reference))) {
    pass.Applied.Outcome = LightingOutcome::ClosestMatch;
  }
  c_.look_.AppliedSolution = pass.Applied;
  pass.Outcome = pass.Applied.Outcome;
  c_.loop_.Outcome = pass.Outcome;
  c_.look_.LastSample = pass.LastGood;
  pass.EndedEarly = true;
  // Too much brightness is treated as a result, not an error, even in a pass that is not fresh.
  // The ceiling comes down to the last accepted face if that was usable, so later passes ask for
  // less.
  if (move.TooBright) {
    c_.LowerCeiling(pass.Uncapped, {pass.Reference});
    if (pass.LastGood) c_.UpdateErrors(pass.Uncapped, *pass.LastGood);
    c_.SetStatus("Can't reach: your face is too bright for the camera",
                 LightingActivity::CannotReach, LightingActivityReason::TooBright, false);
    co_return;
  }
  // The controller's record has been updated by now, so it matches the restored lights even when
  // the failure propagates.
  if (!pass.Fresh) std::rethrow_exception(move.ReadFailure);
  if (pass.LastGood) c_.UpdateErrors(pass.Uncapped, *pass.LastGood);
  c_.SetStatus(c_.AppliedCameraCheckStatus(move.ReadFailure),
               pass.Continuous ? LightingActivity::Holding : LightingActivity::Idle,
               LightingActivityReason::None, false);
}

// Steps 10 to 15: the face after the move, the ceiling after dimming, response learning, the
// calibration check and the move's gains.
FaceSample ClosedLoopAdjuster::LearnFromMove(AdjustPass& pass, PassMove& move) {
  const ProfilePtr& profile = pass.Profile;
  const FaceSample& raw_after = *move.RawAfter;
  const FaceSample after = c_.FollowModelExposure(pass.Target, raw_after, pass.Lights);
  // After dimming, the lights are no longer where the solution put them, so Moved is rebuilt from
  // their actual state. The rest of the pass is judged against the newly capped target.
  if (move.Dims > 0) {
    c_.LowerCeiling(pass.Uncapped, {after, pass.Reference});
    pass.Target = c_.Capped(pass.Uncapped);
    move.Moved = WithOutcome(c_.SolutionFromState(*pass.Model, pass.Lights), move.Solution.Outcome);
  }
  // Without this prediction both the response learning and the calibration check below are
  // skipped.
  if (move.CalibrationModel && c_.AtMeasuredLooks(*profile, pass.State, move.Moved)) {
    move.PredictedAfter = c_.SolutionFromState(*move.CalibrationModel, pass.Lights).Predicted;
  }
  // A light counts as at its limit within 0.5 of either end: with a maximum of 80 for its hue,
  // that is 0.5 or less, or 79.5 or more. If this holds for all lights, the move says too little
  // about calibration to be judged.
  move.AllAtLimit =
      std::all_of(move.Moved.Lights.begin(), move.Moved.Lights.end(), [&](const LightSetting& s) {
        const InfluencePtr influence = profile->Find(s.LightId);
        const double m = influence ? influence->MaxBrightnessFor(s.HueDegrees) : 100.0;
        return s.Brightness <= 0.5 || s.Brightness >= m - 0.5;
      });
  if (pass.Continuous && !pass.BuiltIn && !move.FirstIteration && move.PredictedAfter) {
    c_.LearnResponse(profile, pass.RawBefore, raw_after, pass.State, move.Moved);
  }
  if (move.PredictedBefore && move.PredictedAfter && !move.AllAtLimit) {
    const auto [judged, matches] = CalibrationHealth::Matches(
        pass.RawBefore, raw_after, *move.PredictedBefore, *move.PredictedAfter, profile->Noise);
    // A match is recorded right away, but a mismatch is just noted here: TakeBackMoveAsync reports
    // it if the move is undone and a confirming read succeeds.
    move.Mismatch = judged && !matches;
    if (judged && matches &&
        c_.look_.Health.Observe(pass.RawBefore, raw_after, *move.PredictedBefore,
                                *move.PredictedAfter, move.AllAtLimit, std::nullopt,
                                profile->Noise)) {
      pass.Observed = true;
    }
  }
  if (pass.BuiltIn) {
    ApplyColourGain(pass, move, after);
  } else {
    ApplyMoveGain(pass, move, after);
  }
  return after;
}

// The gain is measured twice because the two models differ. The one against the controller's
// profile is handed on for learning beyond this pass; the one against pass.Model is relative to
// corrections already scaled in. Gains of 1.2 and then 1.1 in one pass leave pass.Gain at 1.32.
void ClosedLoopAdjuster::ApplyColourGain(AdjustPass& pass, PassMove& move,
                                         const FaceSample& after) {
  const ProfilePtr own =
      LightingProfile::ForPreset(c_.CameraModel(c_.look_.Profile, pass.Sample), pass.Preset);
  const LightingController::ColourGain learn =
      c_.ColourMoveGain(*own, pass.Target, pass.Sample, after, pass.State, move.Moved);
  if (learn.Found) c_.LearnColour(learn.LightId, learn.Output, learn.Gain);
  const LightingController::ColourGain c =
      c_.ColourMoveGain(*pass.Model, pass.Target, pass.Sample, after, pass.State, move.Moved);
  if (!c.Found) return;
  pass.Gain *= c.Gain;
  pass.Model = ReplaceInfluences(pass.Model, [&](const InfluencePtr& influence) {
    return influence->LightId == c.LightId ? ScaleCycleColour(influence, c.Output, c.Gain)
                                           : influence;
  });
  // Moved still carries predictions of the unscaled model; KeepMove would otherwise base its
  // residual on them.
  move.Moved = WithOutcome(c_.SolutionFromState(*pass.Model, pass.Lights), move.Moved.Outcome);
}

void ClosedLoopAdjuster::ApplyMoveGain(AdjustPass& pass, PassMove& move, const FaceSample& after) {
  const ProfileLearning::MoveGainResult g =
      ProfileLearning::MoveGain(*pass.Model, pass.Sample, after, pass.State, move.Moved);
  if (!g.Found) return;
  pass.Gain *= g.Gain;
  pass.Model = ReplaceInfluences(pass.Model, [&](const InfluencePtr& influence) {
    const std::optional<LightSetting> a = pass.State.Find(influence->LightId);
    const std::optional<LightSetting> b = move.Moved.Find(influence->LightId);
    // A light with the same setting before and after, or absent from both, had no part in the
    // change and keeps its response. One present on just one side counts as moved.
    if (a.has_value() == b.has_value() && (!a || *a == *b)) return influence;
    return ScaleResponse(influence, g.Gain);
  });
  move.Moved = WithOutcome(c_.SolutionFromState(*pass.Model, pass.Lights), move.Moved.Outcome);
}

// Step 16a: in moonlight mode a move that made the face worse is first retried half way; true
// when the next iteration takes that step.
bool ClosedLoopAdjuster::StepMoonlightBack(AdjustPass& pass, const PassMove& move) const {
  // The half step needs an iteration of its own: with a maximum of 4, a move rejected at iteration
  // 3 is taken back instead.
  if (!pass.Moonlight || pass.Iteration + 1 >= pass.MaxIterations) return false;
  LightingSolution s =
      c_.MoonlightBrightnessStep(*pass.Profile, pass.KeySide, pass.Applied, move.Moved, false);
  // A step with the same brightness as Applied would be nothing but the take-back itself, which
  // the caller does with its own bookkeeping.
  const bool differs = std::any_of(s.Lights.begin(), s.Lights.end(), [&](const LightSetting& x) {
    const std::optional<LightSetting> a = pass.Applied.Find(x.LightId);
    return a && a->Brightness != x.Brightness;
  });
  if (!AnyChange(pass.Lights, s) || !differs) return false;
  // State, Sample and RawBefore stay as they were, so the half step is compared with the face
  // before the rejected move. It also uses up an iteration, which bounds the retries.
  pass.Stepped = std::move(s);
  ++pass.Iteration;
  return true;
}

// Step 16b: the move made the face worse and is taken back; the pass ends.
core::Task<void> ClosedLoopAdjuster::TakeBackMoveAsync(AdjustPass& pass, const PassMove& move,
                                                       IFaceSampler& sampler,
                                                       core::CancellationToken token) {
  co_await c_.MoveLightsAsync(pass.Lights, pass.Applied, move.Ramp, token);
  ++pass.Writes;
  std::optional<FaceSample> confirm;
  // The confirming read is made when there is a mismatch to settle or when the pass is not fresh.
  // A fresh pass gets by without a face here, while in other passes the failure propagates.
  if (move.Mismatch || !pass.Fresh) {
    try {
      confirm = co_await c_.ReadAsync(sampler, *pass.Profile, 3, token);
    } catch (const NoFaceException&) {
      if (!pass.Fresh) throw;
    } catch (const UnstableFaceException&) {
      if (!pass.Fresh) throw;
    }
  }
  if (confirm && !pass.Fresh) {
    pass.LastGood = confirm;
    pass.Reference = c_.FollowModelExposure(pass.Target, *confirm, pass.Lights);
  }
  // The confirming face is comparable with RawBefore only if the lights are back where the move
  // started. Mismatch implies that both predictions exist, which the dereferences rely on. When
  // Observe returns true the pass stays unsettled, so another one may follow.
  if (move.Mismatch && confirm && !AnyChange(pass.Lights, pass.State)) {
    pass.Settled = !c_.look_.Health.Observe(pass.RawBefore, *move.RawAfter, *move.PredictedBefore,
                                            *move.PredictedAfter, move.AllAtLimit, confirm,
                                            pass.Profile->Noise);
  } else {
    pass.Settled = true;
  }
}

// The move is kept: the next iteration starts from the face it gave.
void ClosedLoopAdjuster::KeepMove(AdjustPass& pass, const PassMove& move, const FaceSample& after) {
  pass.Applied = move.Moved;
  pass.Reference = after;
  pass.LastGood = move.RawAfter;
  // The residual comes first, using the face and the lights that belong together, and State is
  // then derived from the updated model.
  pass.Model = c_.WithResidual(pass.Model, after, move.Moved, pass.Target);
  pass.State = c_.SolutionFromState(*pass.Model, pass.Lights);
  pass.Sample = after;
  pass.RawBefore = *move.RawAfter;
  // Without this the next iteration would repeat the half step instead of solving.
  pass.Stepped.reset();
  ++pass.Iteration;
}

// The stall count grows for every pass that ends neither within the deadbands nor with visible
// progress against the stall reference.
void ClosedLoopAdjuster::TrackStall(const AdjustPass& pass, bool within) {
  const FaceSample& base = c_.loop_.Stall.Reference(pass.Start);
  // An improvement has to exceed the noise worked out for these two faces, so reading jitter does
  // not reset the stall count.
  const bool progressed =
      within ||
      c_.ImprovesAppearance(pass.Target, base, pass.Reference,
                            c_.ProgressNoise(*pass.Profile, pass.Target, base, pass.Reference));
  c_.loop_.Stall.Passed(progressed, pass.Start);
}

// The end of a pass: its outcome, the controller's bookkeeping and the status; true when the
// look is not settled yet.
bool ClosedLoopAdjuster::FinishPass(AdjustPass& pass) {
  // A pass that took its move back has its status already.
  if (pass.EndedEarly) return false;
  const ControllerList& lights = pass.Lights;
  LightingSolution& applied = pass.Applied;
  bool within = c_.WithinDeadbands(pass.Target, pass.Reference);
  if (within) {
    applied.Outcome = LightingOutcome::Reached;
  } else {
    // Outside the deadbands, a solve without a change limit from the final face tells whether a
    // better move is left. If it would change nothing, the look counts as settled although the
    // deadbands are missed.
    const ProfilePtr model = c_.WithResidual(
        pass.Model, pass.Reference, c_.SolutionFromState(*pass.Model, lights), pass.Target);
    const auto outputs = c_.OutputsOf(lights);
    const LightingSolution s =
        LightingSolver::Solve(model, pass.Target, c_.BrightnessOf(lights), &outputs,
                              &c_.ActiveTolerances(), kInfinity, kChangeWeight);
    applied.Outcome = c_.ObservedOutcome(s, lights);
    within = !AnyChange(lights, s);
  }
  if (applied.Outcome == LightingOutcome::Reached &&
      (!pass.LastGood || !c_.WithinDeadbands(pass.Target, pass.Reference))) {
    applied.Outcome = LightingOutcome::ClosestMatch;
  }
  TrackStall(pass, within);
  // Three things end the adjusting: nothing left to improve, a move that was taken back or ruled
  // out, or too many passes without progress.
  const bool settled = within || pass.Settled || c_.loop_.Stall.Stalled();
  if (settled) {
    c_.loop_.SettledSample = pass.Reference;
  } else {
    c_.loop_.SettledSample.reset();
  }
  c_.look_.AppliedSolution = applied;
  pass.Outcome = applied.Outcome;
  c_.loop_.Outcome = pass.Outcome;
  c_.look_.LastSample = pass.LastGood;
  // Errors are measured against the uncapped target, so they show the distance to the look as
  // requested, not to its dimmed form.
  if (pass.LastGood) c_.UpdateErrors(pass.Uncapped, pass.Reference);
  c_.look_.LightingChangedWarning = false;
  if (c_.look_.Health.Count() >= 3) {
    c_.SetStatus("Your lighting seems to have changed since the last measurement.",
                 LightingActivity::CannotReach, LightingActivityReason::ResponseChanged, false);
    // False keeps the caller from running more passes on a calibration that no longer fits, even
    // if the look is unsettled.
    return false;
  }
  if (settled) {
    c_.SetOutcomeStatus(pass.Outcome, pass.Continuous);
    return false;
  }
  c_.SetStatus(pass.Continuous ? "Adjusting" : "Applied",
               pass.Continuous ? LightingActivity::Adjusting : LightingActivity::Idle,
               LightingActivityReason::None, false);
  if (pass.Continuous) c_.hold_watch_.ReturnNow();
  return true;
}

core::Task<void> ClosedLoopAdjuster::IterateAsync(AdjustPass& pass, IFaceSampler& sampler,
                                                  core::CancellationToken token) {
  while (KeepsIterating(pass)) {
    // Step 1: a newer request or a change made elsewhere ends the pass.
    token.ThrowIfCancellationRequested();
    // An intervention leaves as a cancellation, so FinishPass is skipped and no outcome is
    // recorded for the pass.
    if (c_.PendingIntervention()) throw core::OperationCanceled();
    PassMove move = PlanMove(pass);
    // With nothing to change, a moonlight look is settled outright; for other looks FinishPass
    // decides with its unlimited solve.
    if (!move.Changes) {
      pass.Settled = pass.Moonlight;
      pass.Applied.Outcome = move.Solution.Outcome;
      co_return;
    }
    co_await MakeMoveAsync(pass, move, token);
    co_await ReadAfterMoveAsync(pass, move, sampler, token);
    if (move.ReadFailure) {
      co_await TakeBackFailedMoveAsync(pass, move, token);
      co_return;
    }
    const FaceSample after = LearnFromMove(pass, move);
    // The first move of a fresh pass is kept without this test. Later ones must land within the
    // deadbands or improve on Reference, the last accepted face.
    if (!move.FirstIteration && !c_.WithinDeadbands(pass.Target, after) &&
        !c_.ImprovesAppearance(pass.Target, pass.Reference, after, 0.001)) {
      if (StepMoonlightBack(pass, move)) continue;
      co_await TakeBackMoveAsync(pass, move, sampler, token);
      co_return;
    }
    KeepMove(pass, move, after);
  }
}

// The sampler and the other arguments come by value, so the coroutine frame owns them across
// suspensions. A failure is held back until the pass has been logged and the tolerance snapshot
// dropped, then rethrown.
core::Task<bool> ClosedLoopAdjuster::AdjustAsync(std::shared_ptr<IFaceSampler> sampler,
                                                 ControllerList lights, LightingTarget target,
                                                 FaceSample sample, bool continuous,
                                                 core::CancellationToken token, bool fresh) {
  AdjustPass pass = BeginPass(std::move(lights), target, sample, continuous, fresh);
  std::exception_ptr failure;
  bool result = false;
  try {
    StartPass(pass);
    co_await IterateAsync(pass, *sampler, token);
    // Checked once more because a cancelled pass must not overwrite the controller's outcome and
    // status.
    token.ThrowIfCancellationRequested();
    result = FinishPass(pass);
  } catch (...) {
    failure = std::current_exception();
  }
  c_.LogAdjustment(pass.Target, pass.LastGood, pass.Lights, pass.Outcome, pass.Writes, pass.Gain);
  c_.loop_.ToleranceSnapshot.reset();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace lumora::looks
