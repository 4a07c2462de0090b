#include "engine/telemetry/periodic_timer.h"

#include <utility>

namespace lumora::telemetry {

struct PeriodicTimer::State {
  std::mutex mu;  // held while a tick runs and while the timer is re-armed or stopped
  core::IClock* clock = nullptr;
  core::Duration period{};
  core::TimePoint next_due{};
  std::function<void()> tick;  // empty once stopped
  core::TimerHandle timer;
};

PeriodicTimer::~PeriodicTimer() { Stop(); }

void PeriodicTimer::Arm(const std::shared_ptr<State>& state) {
  // Caller holds state->mu.
  state->timer = state->clock->Schedule(state->next_due, [weak = std::weak_ptr<State>(state)] {
    const auto s = weak.lock();
    if (!s) return;
    std::lock_guard lock(s->mu);
    if (!s->tick) return;
    s->next_due = core::SaturatingAdd(s->next_due, s->period);
    Arm(s);
    s->tick();
  });
}

void PeriodicTimer::Start(core::IClock& clock, core::Duration first, core::Duration period,
                          std::function<void()> tick) {
  std::lock_guard lock(mu_);
  if (state_) return;
  state_ = std::make_shared<State>();
  std::lock_guard state_lock(state_->mu);
  state_->clock = &clock;
  state_->period = period;
  state_->next_due = core::SaturatingAdd(clock.Now(), first);
  state_->tick = std::move(tick);
  Arm(state_);
}

void PeriodicTimer::Stop() {
  std::shared_ptr<State> state;
  {
    std::lock_guard lock(mu_);
    state = state_;
  }
  if (!state) return;
  std::lock_guard lock(state->mu);
  state->tick = nullptr;
  state->timer.Cancel();
}

bool PeriodicTimer::Started() const {
  std::lock_guard lock(mu_);
  return state_ != nullptr;
}

}  // namespace lumora::telemetry
