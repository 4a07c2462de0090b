/*
 * Records light writes as they start, can park them on gates, and applies each resolved intent to
 * state_ once it is let through. ApplyAsync works in two locked steps with the wait between them,
 * so other calls can release writes or change the state while one is parked. WriteList has its own
 * mutex, taken inside a controller's mu_ but never the other way round. Events are raised and
 * gates completed with mu_ unlocked.
 */
#include "testing/held_write_controller.h"

#include <algorithm>
#include <ostream>

#include "engine/core/model/light_intent_resolver.h"

namespace lumora::testing {

std::ostream& operator<<(std::ostream& out, const HeldWrite& write) {
  return out << write.controller_id << ": " << write.intent.ToString();
}

void WriteList::Add(HeldWrite write) {
  std::lock_guard lock(mu_);
  writes_.push_back(std::move(write));
}

std::vector<HeldWrite> WriteList::Writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

std::vector<std::string> WriteList::Lines() const {
  std::vector<std::string> lines;
  for (const HeldWrite& w : Writes()) lines.push_back(w.controller_id + ": " + w.intent.ToString());
  return lines;
}

void WriteList::Clear() {
  std::lock_guard lock(mu_);
  writes_.clear();
}

// id_ is declared before name_, so it is already set when an empty name falls back to it. A null
// list gives the controller one of its own.
HeldWriteController::HeldWriteController(std::string id, core::LightCapabilities capabilities,
                                         core::LightControlState state, std::string name,
                                         std::shared_ptr<WriteList> list)
    : id_(std::move(id)),
      name_(name.empty() ? id_ : std::move(name)),
      capabilities_(std::move(capabilities)),
      list_(list ? std::move(list) : std::make_shared<WriteList>()),
      state_(std::move(state)) {}

core::LightControlState HeldWriteController::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

core::Task<core::ApplyResult> HeldWriteController::ApplyAsync(
    core::LightIntent intent, core::CancellationToken cancellation) {
  std::optional<core::Completion<>> gate;
  {
    std::lock_guard lock(mu_);
    writes_.push_back(intent);
    list_->Add({id_, intent});
    if (holding_) {
      gate.emplace();
      held_.push_back(*gate);
    }
  }
  held_changed_.notify_all();
  if (gate) co_await gate->Wait(cancellation);
  std::exception_ptr failure;
  core::ApplyResult result;
  {
    std::lock_guard lock(mu_);
    // Failures are taken when a write gets through, not when it starts; each is used once, in the
    // order queued.
    if (!failures_.empty()) {
      failure = failures_.front();
      failures_.erase(failures_.begin());
    } else {
      // Resolved after the wait, so the mode used is the one left by writes that finished
      // meanwhile.
      const core::ResolvedIntent r =
          core::LightIntentResolver::Resolve(intent, capabilities_, state_.Mode);
      if (r.Power) state_.IsOn = *r.Power;
      if (r.Brightness) state_.Brightness = *r.Brightness;
      if (r.Mode) state_.Mode = r.Mode;
      if (r.TemperatureK) state_.TemperatureK = *r.TemperatureK;
      if (r.Colour) state_.Colour = *r.Colour;
      if (r.Rgbw) state_.Rgbw = *r.Rgbw;
      if (r.Tint) state_.Tint = *r.Tint;
      if (capabilities_.HasShape) {
        // Shape and size come straight from the intent, not from the resolver; a size of 130 is
        // stored as 100.
        if (intent.Shape) state_.Shape = intent.Shape;
        if (intent.Size) state_.Size = std::clamp(*intent.Size, 0.0, 100.0);
      }
      result = core::ApplyResult{state_, r.Adjustments};
    }
  }
  // Thrown before the raise, so a failed write raises no event.
  if (failure) std::rethrow_exception(failure);
  property_changed_.Raise("State");
  co_return result;
}

void HeldWriteController::Hold() {
  std::lock_guard lock(mu_);
  holding_ = true;
}

void HeldWriteController::Release() {
  std::deque<core::Completion<>> released;
  {
    std::lock_guard lock(mu_);
    holding_ = false;
    released.swap(held_);
  }
  held_changed_.notify_all();
  // A resumed ApplyAsync locks mu_ again, so gates are completed only after it is unlocked.
  for (const core::Completion<>& gate : released) gate.TrySetResult();
}

std::size_t HeldWriteController::HeldCount() const {
  std::lock_guard lock(mu_);
  return held_.size();
}

bool HeldWriteController::WaitForHeld(std::size_t n, std::chrono::milliseconds real_timeout) const {
  std::unique_lock lock(mu_);
  // An n of 0 returns true at once; on a time-out the answer is whether n writes are held by then.
  return held_changed_.wait_for(lock, real_timeout, [&] { return held_.size() >= n; });
}

void HeldWriteController::FailNext(std::exception_ptr error) {
  std::lock_guard lock(mu_);
  failures_.push_back(std::move(error));
}

void HeldWriteController::SetState(core::LightControlState state) {
  {
    std::lock_guard lock(mu_);
    state_ = std::move(state);
  }
  property_changed_.Raise("State");
}

std::vector<core::LightIntent> HeldWriteController::Writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

}  // namespace lumora::testing
