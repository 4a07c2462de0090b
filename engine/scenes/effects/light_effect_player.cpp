/*
 * Queues effect requests per light id and drives each light through its gesture and back.
 * PlayAsync hands a request to the light's Worker, whose single waiting slot is emptied by a Pump
 * coroutine that runs only while there is work. The pump calls PlayOne, which wears the colour,
 * runs one of two frame loops and ends in Restore. A newer request or a cut cancels the current
 * run through its stop source, and the caller learns the outcome from the request's completion.
 * Worker state is shared between callers and the pump under one mutex, and requests are completed
 * outside it.
 */
#include "engine/scenes/effects/light_effect_player.h"

#include <exception>
#include <utility>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/when.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/scenes/scene_service.h"

namespace lumora::scenes {
namespace {

// Lower bound on the time from one frame start to the next in RunPaced, for lights that confirm
// frames very quickly.
constexpr std::chrono::milliseconds kMinFrameSpacing{16};

double ElapsedMs(core::IClock& clock, core::TimePoint start) {
  return std::chrono::duration<double, std::milli>(clock.Now() - start).count();
}

// What Restore needs to undo a worn colour: the controller it went through and the intent read
// before the write.
struct ColourHold {
  std::shared_ptr<core::ILightController> Through;
  core::LightIntent Prior;
};

// How a run ended: whether it reached its end, and whether putting the light back ran out of
// time (the light may then still show a passing level).
struct RunEnd {
  bool completed = false;
  bool put_back_late = false;
};

void WriteTrace(const std::string& line) {
  try {
    core::Trace::WriteLine(line);
  } catch (const std::exception&) {
    // A trace that cannot be written changes nothing about the outcome.
  }
}

std::string TypeAndMessage(std::exception_ptr error) {
  return core::ExceptionText(error, {.Separator = " \u2014 ", .Unknown = "unknown \u2014 "});
}

}  // namespace

// One call to PlayAsync, shared by the caller's path, the pump and the cancellation callback. The
// raw transient pointer is another view of the object that light owns, so it stays valid as long
// as the request does.
struct EffectRequest {
  std::shared_ptr<core::ILight> light;
  core::ITransientOutputLight* transient = nullptr;
  LightEffect effect;
  std::optional<EffectColour> colour;
  core::CancellationToken token;
  LightEffectPlayer::Started started;
  core::Completion<EffectPlayback> completion;

  std::mutex watch_mu;
  core::CancellationRegistration watch;

  // The result is set before watch_mu is taken. WatchForAbandonment checks for completion under
  // the same lock, so either it sees the result and stores no watch, or the watch is already
  // stored and is dropped here. The registration is reset after unlocking, so watch_mu is not held
  // during its teardown.
  void Complete(EffectPlayback outcome) {
    completion.TrySetResult(outcome);
    core::CancellationRegistration dropped;
    {
      std::lock_guard lock(watch_mu);
      dropped = std::move(watch);
    }
    dropped.Reset();
  }
};

// Serialises the effects of one light. At most one pump exists at a time, tracked by running_, and
// it takes requests from the single slot pending_.
class LightEffectPlayer::Worker : public std::enable_shared_from_this<Worker> {
 public:
  Worker(core::IClock& clock, core::Executor executor, core::TaskScope& scope)
      : clock_(clock), executor_(std::move(executor)), scope_(scope) {}

  core::Completion<EffectPlayback> RequestAsync(std::shared_ptr<EffectRequest> request) {
    if (request->token.IsCancellationRequested()) {
      request->completion.TrySetResult(EffectPlayback::Cancelled);
      return request->completion;
    }
    std::shared_ptr<EffectRequest> old;
    core::CancellationSource stop;
    std::optional<core::Completion<>> start_pump;
    {
      std::lock_guard lock(mu_);
      if (cut_) {
        request->completion.TrySetResult(EffectPlayback::Cancelled);
        return request->completion;
      }
      // The slot swap and the copy of stop_ belong under one lock: the copy then refers to the run
      // that came before this request. If the pump takes the new request right after unlocking, it
      // installs another source, and the Cancel below cannot hit the request that caused it.
      old = std::exchange(pending_, request);
      stop = stop_;
      // Claimed under the lock so that two simultaneous requests cannot both start a pump; the
      // second only fills the slot.
      if (!running_) {
        running_ = true;
        pump_finished_ = core::Completion<>();
        start_pump = pump_finished_;
      }
    }
    if (old) {
      old->Complete(old->token.IsCancellationRequested() ? EffectPlayback::Cancelled
                                                         : EffectPlayback::Replaced);
    }
    stop.Cancel();
    if (start_pump) StartPump(*start_pump);
    // The pump may already have finished the request by now, which the completion check in
    // WatchForAbandonment covers.
    WatchForAbandonment(request);
    return request->completion;
  }

  // Cuts what plays and what waits; answers the end of the pump, or a completed one.
  core::Completion<> Cut(bool permanently) {
    std::shared_ptr<EffectRequest> waiting;
    core::CancellationSource stop;
    std::optional<core::Completion<>> finished;
    {
      std::lock_guard lock(mu_);
      // Nothing resets this flag: later requests complete as Cancelled and the pump exits at its
      // next turn. After a cut that is not permanent, the worker accepts requests again.
      if (permanently) cut_ = true;
      waiting = std::exchange(pending_, nullptr);
      stop = stop_;
      finished = pump_finished_;
    }
    if (waiting) waiting->Complete(EffectPlayback::Cancelled);
    stop.Cancel();
    if (finished) return *finished;
    core::Completion<> done;
    done.TrySetResult();
    return done;
  }

 private:
  void StartPump(core::Completion<> finished) {
    auto self = shared_from_this();
    if (!scope_.Start(executor_, Pump(self, finished), "play light effects")) {
      // Disposal began: nothing more plays on this worker.
      std::shared_ptr<EffectRequest> waiting;
      {
        std::lock_guard lock(mu_);
        running_ = false;
        waiting = std::exchange(pending_, nullptr);
        // Once running_ is false and the lock is free, another request may install its own
        // completion, so a pump's end clears the field only if it still holds the one it was
        // given.
        if (pump_finished_ && pump_finished_->SameAs(finished)) pump_finished_.reset();
      }
      if (waiting) waiting->Complete(EffectPlayback::Cancelled);
      finished.TrySetResult();
    }
  }

  // The callback holds weak pointers because the request owns the registration; a strong capture
  // would tie request and callback into a cycle. Register is called before watch_mu is locked,
  // since a callback running at once would reach Complete, which takes that same mutex.
  void WatchForAbandonment(const std::shared_ptr<EffectRequest>& request) {
    if (!request->token.CanBeCanceled()) return;
    std::weak_ptr<Worker> weak_worker = weak_from_this();
    std::weak_ptr<EffectRequest> weak_request = request;
    core::CancellationRegistration registration =
        request->token.Register([weak_worker, weak_request] {
          auto worker = weak_worker.lock();
          auto request = weak_request.lock();
          if (worker && request) worker->DropIfStillWaiting(request);
        });
    std::lock_guard lock(request->watch_mu);
    // Completed meanwhile: the watch has nothing left to do.
    if (!request->completion.IsCompleted()) request->watch = std::move(registration);
  }

  void DropIfStillWaiting(const std::shared_ptr<EffectRequest>& request) {
    {
      std::lock_guard lock(mu_);
      // A request that has left the slot is playing, was replaced or was cut. A playing one
      // notices its token through the linked source in PlayOne, so nothing is done here.
      if (pending_ != request) return;
      pending_.reset();
    }
    request->Complete(EffectPlayback::Cancelled);
  }

  // Passing self by value keeps the worker alive for as long as the coroutine runs.
  static core::Task<void> Pump(std::shared_ptr<Worker> self, core::Completion<> finished) {
    bool ended_normally = false;
    try {
      for (;;) {
        std::shared_ptr<EffectRequest> request;
        core::CancellationSource stop;
        {
          std::lock_guard lock(self->mu_);
          // Finding the slot empty and clearing running_ happen in one locked step. Otherwise a
          // request arriving in between would see a running pump, start none, and wait with nobody
          // to play it.
          if (!self->pending_ || self->cut_) {
            self->running_ = false;
            break;
          }
          request = std::exchange(self->pending_, nullptr);
          self->stop_ = stop;
        }
        if (request->token.IsCancellationRequested()) {
          request->Complete(EffectPlayback::Cancelled);
          continue;
        }
        EffectPlayback outcome = EffectPlayback::Failed;
        std::exception_ptr failure;
        try {
          // Called inside the try so that a throwing callback fails this request alone and the
          // pump goes on to the next.
          if (request->started) request->started();
          outcome = co_await self->PlayOne(request, stop);
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          outcome = EffectPlayback::Failed;
          WriteTrace("[effects] '" + request->effect.Id + "' on '" + request->light->Id() +
                     "' failed: " + TypeAndMessage(failure));
        }
        request->Complete(outcome);
      }
      ended_normally = true;
    } catch (...) {
    }
    {
      std::lock_guard lock(self->mu_);
      if (!ended_normally) self->running_ = false;
      // A request that came in after running_ was cleared may have started a second pump with its
      // own completion; that one must stay, or Cut would report an end while the new pump still
      // plays.
      if (self->pump_finished_ && self->pump_finished_->SameAs(finished)) {
        self->pump_finished_.reset();
      }
    }
    finished.TrySetResult();
  }

  core::Task<EffectPlayback> PlayOne(std::shared_ptr<EffectRequest> request,
                                     core::CancellationSource stop) {
    const auto run_cancel = core::CancellationSource::Linked({request->token, stop.Token()});
    // Read before the colour or any frame is written, because every level of the curve is relative
    // to it. A light that is off counts as 0, which BrightnessFor treats separately.
    const double base = request->light->IsOn() ? request->light->Brightness() : 0.0;
    // If this throws, neither the loop nor Restore runs; Wear has by then tried to put the earlier
    // colour back itself, and the pump reports Failed.
    std::optional<ColourHold> hold = co_await Wear(request->colour);
    const RunEnd end = request->transient->ReportsFrameDelivery()
                           ? co_await RunPaced(request, hold, run_cancel.Token(), base)
                           : co_await RunOnInterval(request, hold, run_cancel.Token(), base);
    // Reaching the end wins over a cancellation that arrives late, and the caller's own token wins
    // over the stop source. Cut also stops a playing run through that source, so such a run ends
    // as Superseded, while a waiting request that is cut ends as Cancelled.
    EffectPlayback outcome = end.completed ? EffectPlayback::Played
                             : request->token.IsCancellationRequested()
                                 ? EffectPlayback::Cancelled
                                 : EffectPlayback::Superseded;
    if (end.put_back_late) {
      bool newer = false;
      {
        std::lock_guard lock(mu_);
        newer = pending_ != nullptr;
      }
      // A newer request for this light puts it back itself.
      if (!(newer && outcome == EffectPlayback::Superseded)) {
        WriteTrace("[effects] '" + request->effect.Id + "' on '" + request->light->Id() +
                   "' was not put back within " + std::to_string(kStepLimit.count()) +
                   " ms; the light may still show the effect.");
        // This overrides even a gesture that reached its end: an effect played in full but put
        // back too late reports Failed.
        outcome = EffectPlayback::Failed;
      }
    }
    stop.Cancel();
    co_return outcome;
  }

  core::Task<std::optional<ColourHold>> Wear(std::optional<EffectColour> colour) {
    if (!colour || !colour->Through) co_return std::nullopt;
    const auto& through = colour->Through;
    const core::LightIntent captured = SceneService::CaptureIntent(*through);
    // Only power, mode, temperature and the colour values are carried over, so putting the colour
    // back writes no other captured setting.
    core::LightIntent prior;
    prior.Power = captured.Power;
    prior.Mode = captured.Mode;
    prior.TemperatureK = captured.TemperatureK;
    prior.Colour = captured.Colour;
    prior.Rgbw = captured.Rgbw;
    std::optional<core::ToneOption> tone;
    for (const auto& t : through->Capabilities().Tones()) {
      if (t.Control == core::ToneControl::Hue) {
        tone = t;
        break;
      }
    }
    // Without a hue tone there is nothing to wear, and the effect plays in the light's present
    // colour.
    if (!tone) co_return std::nullopt;
    core::CancellationSource limit;
    limit.CancelAfter(clock_, kStepLimit);
    core::LightIntent wear;
    wear.Mode = tone->Id;
    wear.Colour = colour->Colour;
    std::exception_ptr failure;
    try {
      co_await through->ApplyAsync(wear, limit.Token());
    } catch (...) {
      failure = std::current_exception();
    }
    // The exception is stored and handled here because co_await is not allowed inside a catch
    // handler. The write back gets a fresh token, since the limit may have run out and would
    // cancel this attempt too.
    if (failure) {
      try {
        co_await through->ApplyAsync(prior, core::CancellationToken{});
      } catch (...) {
        // The colour write's own failure is the one that counts.
      }
      std::rethrow_exception(failure);
    }
    co_return ColourHold{through, prior};
  }

  // For lights that do not report frame delivery. The level comes from elapsed time and not from a
  // frame count, so slow writes skip parts of the curve without lengthening it: 250 ms into a 1000
  // ms effect is t = 0.25, however many frames were sent.
  core::Task<RunEnd> RunOnInterval(std::shared_ptr<EffectRequest> request,
                                   std::optional<ColourHold> hold,
                                   core::CancellationToken cancellation, double base) {
    const auto interval = IntervalFor(request->light->Connectivity());
    const LightEffect shape =
        LightEffect::ShouldRunDownward(base) ? request->effect.Mirrored() : request->effect;
    const double duration_ms = static_cast<double>(shape.Duration.count());
    const core::TimePoint start = clock_.Now();
    RunEnd end;
    std::exception_ptr failure;
    try {
      for (;;) {
        // A zero duration counts as already finished, which avoids a division by zero and sends no
        // frame.
        const double t = duration_ms > 0 ? ElapsedMs(clock_, start) / duration_ms : 1.0;
        if (t >= 1) {
          end.completed = true;
          break;
        }
        if (cancellation.IsCancellationRequested()) break;
        co_await request->transient->SetTransientBrightnessAsync(
            LightEffect::BrightnessFor(base, shape.LevelAt(t)), cancellation);
        if (!co_await core::TryDelay(clock_, interval, cancellation)) break;
      }
    } catch (const core::OperationCanceled&) {
    } catch (...) {
      failure = std::current_exception();
    }
    // Reached on completion, cancellation and failure alike, because the loop's exceptions are
    // caught above. A stored failure is rethrown only after the light was put back; if Restore
    // itself throws, its exception goes out instead.
    end.put_back_late = co_await Restore(request, hold);
    if (failure) std::rethrow_exception(failure);
    co_return end;
  }

  // For lights that report frame delivery: each frame is awaited before the next is computed, so
  // the light sets the pace and frames do not pile up.
  core::Task<RunEnd> RunPaced(std::shared_ptr<EffectRequest> request,
                              std::optional<ColourHold> hold, core::CancellationToken cancellation,
                              double base) {
    const LightEffect shape =
        LightEffect::ShouldRunDownward(base) ? request->effect.Mirrored() : request->effect;
    const double duration_ms = static_cast<double>(shape.Duration.count());
    const core::TimePoint start = clock_.Now();
    RunEnd end;
    std::exception_ptr failure;
    try {
      for (;;) {
        const double t = duration_ms > 0 ? ElapsedMs(clock_, start) / duration_ms : 1.0;
        if (t >= 1) {
          end.completed = true;
          break;
        }
        if (cancellation.IsCancellationRequested()) break;
        const core::TimePoint frame_start = clock_.Now();
        // A frame may use only the time the effect has left: one started at 900 ms of 1000 gets
        // 100 ms. The clock can pass the end between computing t and this line, hence the minimum
        // of 1 ms.
        core::Duration deadline =
            std::chrono::duration_cast<core::Duration>(shape.Duration) - (frame_start - start);
        if (deadline <= core::Duration::zero()) deadline = std::chrono::milliseconds(1);
        core::CancellationSource frame_limit;
        frame_limit.CancelAfter(clock_, deadline);
        const auto frame = core::CancellationSource::Linked({frame_limit.Token(), cancellation});
        bool frame_cut = false;
        try {
          co_await request->transient->SetTransientBrightnessAsync(
              LightEffect::BrightnessFor(base, shape.LevelAt(t)), frame.Token());
        } catch (const core::OperationCanceled&) {
          frame_cut = true;
        }
        if (frame_cut) {
          // A frame still in flight when the time ran out ends the effect; one cut by a newer
          // request does not.
          end.completed = !cancellation.IsCancellationRequested();
          break;
        }
        // A frame delivered in 5 ms is followed by an 11 ms wait; one that took 16 ms or longer is
        // followed by the next at once.
        const core::Duration spent = clock_.Now() - frame_start;
        if (spent < kMinFrameSpacing &&
            !co_await core::TryDelay(clock_, kMinFrameSpacing - spent, cancellation)) {
          break;
        }
      }
    } catch (const core::OperationCanceled&) {
    } catch (...) {
      failure = std::current_exception();
    }
    end.put_back_late = co_await Restore(request, hold);
    if (failure) std::rethrow_exception(failure);
    co_return end;
  }

  // Both steps share one time limit; answers whether it ran out.
  core::Task<bool> Restore(std::shared_ptr<EffectRequest> request, std::optional<ColourHold> hold) {
    core::CancellationSource limit;
    limit.CancelAfter(clock_, kStepLimit);
    bool late = false;
    std::exception_ptr failure;
    if (hold) {
      try {
        co_await hold->Through->ApplyAsync(hold->Prior, limit.Token());
      } catch (...) {
        // An exception after the limit ran out counts as lateness and is answered with true; one
        // before it is a real failure. Either way EndTransientAsync still gets its turn, and the
        // first real failure is the one rethrown.
        if (limit.IsCancellationRequested()) {
          late = true;
        } else {
          failure = std::current_exception();
        }
      }
    }
    try {
      co_await request->transient->EndTransientAsync(limit.Token());
    } catch (...) {
      if (limit.IsCancellationRequested()) {
        late = true;
      } else if (!failure) {
        failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    // A step that finished only after the limit ran out was late too.
    co_return late || limit.IsCancellationRequested();
  }

  core::IClock& clock_;
  core::Executor executor_;
  core::TaskScope& scope_;
  // Guards the five fields below. No request is completed and no source cancelled while it is
  // held.
  std::mutex mu_;
  std::shared_ptr<EffectRequest> pending_;
  // Source of the run taken last; the pump replaces it for each request it takes.
  core::CancellationSource stop_;
  std::optional<core::Completion<>> pump_finished_;
  bool running_ = false;
  bool cut_ = false;
};

LightEffectPlayer::LightEffectPlayer(core::IClock& clock, core::Executor executor)
    : clock_(clock), executor_(executor), scope_(executor) {}

LightEffectPlayer::~LightEffectPlayer() = default;

// Pause between writes in RunOnInterval, added to the time the write itself takes. At 120 ms a
// 1000 ms effect gets at most 9 writes, at 0, 120 and so on up to 960.
std::chrono::milliseconds LightEffectPlayer::IntervalFor(core::Connectivity connectivity) {
  switch (connectivity) {
    case core::Connectivity::OnScreen:
      return std::chrono::milliseconds(16);
    case core::Connectivity::WiFi:
      return std::chrono::milliseconds(60);
    case core::Connectivity::Usb:
      return std::chrono::milliseconds(40);
    default:
      return std::chrono::milliseconds(120);
  }
}

// Argument errors are thrown before anything is queued, whereas refusal after a permanent cut
// comes back as a Cancelled result. The effect is copied, so the caller's pointer need not outlive
// the call.
core::Completion<EffectPlayback> LightEffectPlayer::PlayAsync(std::shared_ptr<core::ILight> light,
                                                              const LightEffect* effect,
                                                              std::optional<EffectColour> colour,
                                                              core::CancellationToken cancellation,
                                                              Started started) {
  if (!light) throw core::ArgumentNullError("light");
  if (effect == nullptr) throw core::ArgumentNullError("effect");
  auto* transient = dynamic_cast<core::ITransientOutputLight*>(light.get());
  if (transient == nullptr) {
    throw core::ArgumentError("light", "The light has no passing output for effects.");
  }
  auto request = std::make_shared<EffectRequest>();
  request->light = light;
  request->transient = transient;
  request->effect = *effect;
  request->colour = std::move(colour);
  request->token = std::move(cancellation);
  request->started = std::move(started);
  std::shared_ptr<Worker> worker;
  {
    std::lock_guard lock(mu_);
    // Checked under the same lock as the worker lookup, so no worker can be added after
    // CutAllAsync has set the flag and copied the list. A worker found just before that still
    // refuses through its own cut_.
    if (disposed_) {
      request->completion.TrySetResult(EffectPlayback::Cancelled);
      return request->completion;
    }
    // Keyed by id, so two objects with the same id share one queue.
    auto& slot = workers_[light->Id()];
    if (!slot) slot = std::make_shared<Worker>(clock_, executor_, scope_);
    worker = slot;
  }
  return worker->RequestAsync(std::move(request));
}

core::Task<bool> LightEffectPlayer::CutAllAsync(core::Duration limit, bool permanently) {
  std::vector<std::shared_ptr<Worker>> workers;
  {
    std::lock_guard lock(mu_);
    if (permanently) disposed_ = true;
    for (const auto& [id, worker] : workers_) workers.push_back(worker);
  }
  std::vector<core::Completion<>> ends;
  ends.reserve(workers.size());
  // Every worker is cut before the first wait, so the lights are put back side by side and one
  // limit covers them together.
  for (const auto& worker : workers) ends.push_back(worker->Cut(permanently));
  const auto all_ended = [&ends] {
    for (const auto& end : ends) {
      if (!end.IsCompleted()) return false;
    }
    return true;
  };
  if (limit <= core::Duration::zero()) co_return all_ended();
  core::CancellationSource timer;
  timer.CancelAfter(clock_, limit);
  try {
    for (const auto& end : ends) co_await end.Wait(timer.Token());
  } catch (const core::OperationCanceled&) {
  }
  co_return all_ended();
}

// The answer of the cut is not used: pumps still running after the shutdown limit are left to the
// scope's disposal.
core::Task<void> LightEffectPlayer::DisposeAsync() {
  co_await CutAllAsync(kShutdownLimit, true);
  co_await scope_.DisposeAsync();
}

}  // namespace lumora::scenes
