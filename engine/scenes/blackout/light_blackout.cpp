/*
 * Takes the room dark and brings it back. The public tasks queue on one gate, so their steps do
 * not interleave, while restore_mu_ guards the short reads and swaps of the restore list, the
 * pending flag and the watch. A blackout stops effects, notes which lights are on, installs a
 * watch that captures their look, and only then writes them off. A restore detaches that watch,
 * writes the listed lights on and asks the same watch whether the remembered name still holds.
 * Between tasks, the watch's callbacks can end the pending restore.
 */
#include "engine/scenes/blackout/light_blackout.h"

#include <algorithm>
#include <utility>

#include "engine/base/runtime/when.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/i_light_session_usage.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/scenes/blackout/light_capture.h"

namespace lumora::scenes {
namespace {

constexpr char kTag[] = "[Lights] LightBlackout: ";

void Report(std::exception_ptr error, const core::ILight& light, std::string_view work) {
  if (auto reporter = core::ILightErrorReporter::Slot().Current()) {
    reporter->CaptureLightException(error, &light, work);
  }
}

// Lets a Task<bool> stand in a list of Task<void> for WhenAll; an exception from the task still
// passes through.
core::Task<void> Discard(core::Task<bool> task) { co_await std::move(task); }

bool Contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// The manager and the clock are not owned, so both must outlive this object. An empty provider is
// accepted, since BlackoutSteps tests it before use.
LightBlackout::LightBlackout(core::LightManager* lights,
                             std::shared_ptr<LightEffectService> effects, TargetProvider provider,
                             core::IClock& clock)
    : lights_(lights), effects_(std::move(effects)), provider_(std::move(provider)), clock_(clock) {
  if (lights_ == nullptr) throw core::ArgumentNullError("lights");
  if (!effects_) throw core::ArgumentNullError("effects");
}

std::shared_ptr<LightBlackout> LightBlackout::Make(core::LightManager* lights,
                                                   std::shared_ptr<LightEffectService> effects,
                                                   TargetProvider provider, core::IClock& clock) {
  std::shared_ptr<LightBlackout> blackout(
      new LightBlackout(lights, std::move(effects), std::move(provider), clock));
  // The handler needs a weak pointer, which exists only once a shared_ptr owns the object, so the
  // constructor cannot subscribe. A strong pointer would keep the service alive through its own
  // subscription.
  std::weak_ptr<LightBlackout> weak = blackout;
  blackout->list_subscription_ =
      lights->LightsChanged().Subscribe([weak](const core::LightListChange&) {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<RestoreWatch> watch;
        {
          std::lock_guard lock(self->restore_mu_);
          watch = self->watch_;
        }
        // Called without restore_mu_, because CheckRoom can end in DropIfCurrent, which locks that
        // non-recursive mutex itself.
        if (watch) watch->CheckRoom();
      });
  return blackout;
}

LightBlackout::~LightBlackout() {
  list_subscription_.Reset();
  if (watch_) watch_->Dispose();
}

core::LightIntent LightBlackout::Capture(const core::ILight& light) { return CaptureLight(light); }

bool LightBlackout::CanRestore() const {
  std::lock_guard lock(restore_mu_);
  return pending_;
}

std::optional<std::string> LightBlackout::RestoreName() const {
  std::shared_ptr<RestoreWatch> watch;
  {
    std::lock_guard lock(restore_mu_);
    watch = watch_;
  }
  return watch ? watch->MatchingName() : std::nullopt;
}

void LightBlackout::SetPending(std::function<std::shared_ptr<RestoreWatch>()> factory) {
  {
    std::lock_guard lock(restore_mu_);
    // Ending a restore that does not exist raises no change event.
    if (!factory && !pending_ && !watch_) return;
  }
  // Built outside the lock: creating a watch reads and subscribes to every light.
  std::shared_ptr<RestoreWatch> created = factory ? factory() : nullptr;
  std::shared_ptr<RestoreWatch> old;
  {
    std::lock_guard lock(restore_mu_);
    old = std::exchange(watch_, created);
    pending_ = created != nullptr;
  }
  // Disposal and the event come after unlocking: a RestoreChanged handler that calls CanRestore
  // would otherwise lock restore_mu_ twice.
  if (old) old->Dispose();
  restore_changed_.Raise();
}

// Ends the pending restore when its watch sees a light lit again. A late callback from a watch
// already replaced finds a different watch_ and changes nothing. The restore list stays, so
// RestoreAsync can still use it.
void LightBlackout::DropIfCurrent(const std::weak_ptr<RestoreWatch>& watch) {
  std::shared_ptr<RestoreWatch> dropped;
  {
    std::lock_guard lock(restore_mu_);
    auto current = watch.lock();
    if (!current || watch_ != current) return;
    dropped = std::exchange(watch_, nullptr);
    pending_ = false;
  }
  dropped->Dispose();
  restore_changed_.Raise();
}

core::Task<void> LightBlackout::StopEffectsAsync() {
  // The wait is bounded, so a stuck effect delays the callers but does not stop them.
  const bool stopped = co_await effects_->Player().CutAllAsync(kEffectStopLimit, false);
  if (!stopped) {
    core::Trace::WriteLine(std::string(kTag) + "effects did not all stop within " +
                           std::to_string(kEffectStopLimit.count()) +
                           "ms; an effect that still plays can overwrite the lights.");
  }
}

core::Task<bool> LightBlackout::BlackoutAsync(std::optional<RestoreTarget> target,
                                              core::CancellationToken cancellation) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(cancellation);
  co_return co_await BlackoutSteps(std::move(target), cancellation);
}

// Expects the caller to hold the gate. True means there were lights to switch, not that each went
// off, since the result of the writes is dropped.
core::Task<bool> LightBlackout::BlackoutSteps(std::optional<RestoreTarget> target,
                                              core::CancellationToken cancellation) {
  co_await StopEffectsAsync();
  const auto present = lights_->Snapshot();
  core::LightList switching;
  for (const auto& light : *present) {
    if (light->IsOn()) switching.push_back(light);
  }
  // In a dark room the earlier list and pending restore are kept; replacing them with an empty
  // list would lose the lights to bring back.
  if (switching.empty()) co_return false;
  if (!target && provider_) target = co_await provider_();
  cancellation.ThrowIfCancellationRequested();
  std::vector<std::string> ids;
  for (const auto& light : switching) ids.push_back(light->Id());
  {
    std::lock_guard lock(restore_mu_);
    restore_list_ = ids;
  }
  // A match that no longer holds costs only the name; the blackout goes on and can still be
  // restored.
  if (target && target->BacklightMatch && !target->BacklightMatch->Matches()) target.reset();
  std::weak_ptr<LightBlackout> weak = weak_from_this();
  std::shared_ptr<RestoreWatch> made;
  // SetPending runs the factory before it returns, so the lambda may refer to locals. It must come
  // before the writes, while the lights still show the look to capture.
  SetPending([&]() {
    // The watch's own callbacks reach this service only while it lives.
    auto slot = std::make_shared<std::weak_ptr<RestoreWatch>>();
    made = RestoreWatch::Create(
        target, *lights_, *present, switching,
        [weak] {
          if (auto self = weak.lock()) self->restore_changed_.Raise();
        },
        [weak, slot] {
          if (auto self = weak.lock()) self->DropIfCurrent(*slot);
        });
    *slot = made;
    return made;
  });
  // DropIfCurrent ignores a watch that is not installed yet, so this check catches a light that
  // came on before SetPending stored it.
  made->CheckRoom();
  co_await SetAllAsync(switching, false, false, true, cancellation);
  co_return true;
}

core::Task<std::optional<std::string>> LightBlackout::RestoreSteps() {
  std::vector<std::string> ids;
  std::shared_ptr<RestoreWatch> watch;
  {
    std::lock_guard lock(restore_mu_);
    ids = restore_list_;
    watch = watch_;
  }
  if (ids.empty()) co_return std::nullopt;
  const auto present = lights_->Snapshot();
  core::LightList switching;
  for (const auto& light : *present) {
    if (Contains(ids, light->Id())) switching.push_back(light);
  }
  // The watch is disposed before the writes, or the lights coming on would look like someone
  // switching them on by hand. The local pointer stays usable, because MatchingName still works
  // after Dispose.
  SetPending(nullptr);
  const std::optional<std::string> named = watch ? watch->MatchingName() : std::nullopt;
  const bool all = co_await SetAllAsync(switching, true, named.has_value(), true, {});
  std::optional<std::string> result;
  // With two ids listed and one light gone, switching.size() is 1 and no name is returned, even if
  // the write succeeded. The look is compared again because it can change during the writes.
  if (named && all && switching.size() == ids.size()) result = watch->MatchingName();
  if (result) watch->Reactivate();
  co_return result;
}

core::Task<std::optional<std::string>> LightBlackout::ToggleAsync(std::optional<bool> expected) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  bool pending;
  std::shared_ptr<RestoreWatch> stale;
  {
    std::lock_guard lock(restore_mu_);
    pending = pending_;
    // Looks at the lights directly instead of relying on the watch's callback. If one is lit
    // again, pending turns false, so a call with `expected` true does nothing and one without it
    // switches everything off.
    if (pending && watch_ && watch_->LitSinceSeenOff()) {
      stale = std::exchange(watch_, nullptr);
      pending_ = false;
      pending = false;
    }
  }
  if (stale) {
    stale->Dispose();
    restore_changed_.Raise();
  }
  if (expected && *expected != pending) co_return std::nullopt;
  if (pending) co_return co_await RestoreSteps();
  // BlackoutAsync would ask for the gate a second time while this lease holds it.
  co_await BlackoutSteps(std::nullopt, {});
  co_return std::nullopt;
}

core::Task<void> LightBlackout::RestoreAsync() {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  co_await RestoreSteps();
}

core::Task<std::vector<std::string>> LightBlackout::SwitchOffAllButAsync(
    std::set<std::string> keep, std::function<core::Task<void>()> alongside, bool record,
    core::CancellationToken cancellation) {
  if (!alongside) throw core::ArgumentNullError("alongside");
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(cancellation);
  co_await StopEffectsAsync();
  cancellation.ThrowIfCancellationRequested();
  const auto present = lights_->Snapshot();
  core::LightList switching;
  std::vector<std::string> ids;
  for (const auto& light : *present) {
    // Groups are skipped here, whereas BlackoutSteps switches them like other lights.
    if (!light->IsOn() || light->Brand() == core::LightBrand::Group) continue;
    const std::string id = light->Id();
    if (keep.contains(id)) continue;
    switching.push_back(light);
    ids.push_back(id);
  }
  // Ends the pending restore before the lights change; restore_list_ keeps the last blackout's
  // ids.
  SetPending(nullptr);
  std::vector<core::Task<void>> both;
  both.push_back(Discard(SetAllAsync(switching, false, false, record, cancellation)));
  both.push_back(alongside());
  co_await core::WhenAll(std::move(both));
  // These are the lights chosen to go off; one whose write failed is listed too.
  co_return ids;
}

core::Task<bool> LightBlackout::SetAllAsync(core::LightList lights, bool on, bool confirm,
                                            bool record, core::CancellationToken cancellation) {
  std::vector<core::Task<bool>> writes;
  writes.reserve(lights.size());
  for (const auto& light : lights) {
    writes.push_back(SetPowerAsync(light, on, confirm, cancellation));
  }
  // The loop pairs results[i] with lights[i], so the order of the writes matters. With no lights
  // the answer is true.
  const std::vector<bool> results = co_await core::WhenAll(std::move(writes));
  const auto usage = record ? core::ILightSessionUsage::Slot().Current() : nullptr;
  bool all = true;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i] && usage) usage->Record(*lights[i], core::LightControl::Power);
    all = all && results[i];
  }
  co_return all;
}

// Turns a failed write into false, so one bad light does not stop the others. Only a cancellation
// asked for by the caller leaves as an exception; an OperationCanceled without it counts as a
// failure.
core::Task<bool> LightBlackout::SetPowerAsync(std::shared_ptr<core::ILight> light, bool on,
                                              bool confirm, core::CancellationToken cancellation) {
  cancellation.ThrowIfCancellationRequested();
  std::exception_ptr failure;
  bool result = false;
  try {
    co_await light->SetIsOnAsync(on, cancellation);
    if (!confirm) {
      result = light->IsOn() == on && light->Availability() == core::LightAvailability::Ready;
    }
  } catch (const core::OperationCanceled&) {
    if (cancellation.IsCancellationRequested()) throw;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure && confirm) co_return co_await ConfirmPowerAsync(light, on);
  if (failure) {
    core::Trace::WriteLine(std::string(kTag) + light->Id() + " would not go " +
                           (on ? "on" : "off") + ": " + core::ExceptionText(failure));
    Report(failure, *light, on ? "turn a light on" : "turn a light off");
    co_return false;
  }
  co_return result;
}

// An explicit false from the light is final. A timeout or an error is not: both fall through to
// the light's reported power and availability, which also decide for lights without the
// confirmation interface.
core::Task<bool> LightBlackout::ConfirmPowerAsync(std::shared_ptr<core::ILight> light, bool on) {
  if (auto* confirming = dynamic_cast<core::IPowerWriteConfirmation*>(light.get())) {
    core::CancellationSource limit;
    limit.CancelAfter(clock_, kPowerConfirmLimit);
    std::exception_ptr failure;
    bool answered = true;
    try {
      answered = co_await confirming->ConfirmPowerWriteAsync(on, limit.Token());
    } catch (const core::OperationCanceled&) {
      // Reaching the 2000 ms limit is expected and is not logged; a cancellation from elsewhere
      // is.
      if (!limit.IsCancellationRequested()) failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure && !answered) co_return false;
    if (failure) {
      core::Trace::WriteLine(std::string(kTag) + "could not confirm power on " + light->Id() +
                             ": " + core::ExceptionText(failure));
      Report(failure, *light, "confirm a light's power");
    }
  }
  co_return light->IsOn() == on && light->Availability() == core::LightAvailability::Ready;
}

}  // namespace lumora::scenes
