/*
 * Tracks when lights were last used, so that callers can ask how long a link has been idle.
 * Commands stamp a single light; launches and the release of the last claim stamp all lights; an
 * open claim suspends idleness. The times, the claim count and the background state sit in a Core
 * guarded by its mutex, and woken_ is raised after the lock is released, so a subscriber may call
 * back in.
 */
#include "engine/core/links/light_link_activity.h"

#include <algorithm>

#include "engine/core/model/argument_error.h"

namespace lumora::core {

// Shares ownership of the Core, so a handle can be disposed after the activity object is gone.
struct LightLinkActivity::ClaimHandle::Token {
  std::shared_ptr<Core> core;
  std::atomic<bool> disposed{false};
};

LightLinkActivity::ClaimHandle& LightLinkActivity::ClaimHandle::operator=(
    ClaimHandle&& o) noexcept {
  if (this != &o) {
    Dispose();
    token_ = std::move(o.token_);
  }
  return *this;
}

void LightLinkActivity::ClaimHandle::Dispose() {
  // The exchange lets just the first Dispose count; an empty or moved-from handle does nothing.
  if (!token_ || token_->disposed.exchange(true)) return;
  Core& core = *token_->core;
  std::lock_guard lock(core.mu);
  // With two claims, the first release leaves 1 and stamps nothing; the second reaches 0 and
  // idleness starts from that moment.
  if (core.claims > 0 && --core.claims == 0) core.all_lights_activity = core.clock.Now();
}

LightLinkActivity::LightLinkActivity(IClock& clock) : core_(std::make_shared<Core>(clock)) {}

std::shared_ptr<LightLinkActivity> LightLinkActivity::SharedOrPrivate(
    std::shared_ptr<LightLinkActivity> shared, IClock& clock) {
  if (shared) return shared;
  auto own = std::make_shared<LightLinkActivity>(clock);
  // Starts the private instance as just used; otherwise IdleSince would answer Duration::max() at
  // once.
  own->NoteInteractiveLaunch();
  return own;
}

IClock& LightLinkActivity::Clock() const { return core_->clock; }

void LightLinkActivity::RecordCommand(std::string_view light_id) {
  if (light_id.empty()) throw ArgumentError("lightId", "A light id is required.");
  {
    std::lock_guard lock(core_->mu);
    core_->last_command[std::string(light_id)] = core_->clock.Now();
  }
  woken_.Raise(std::string(light_id));
}

LightLinkActivity::ClaimHandle LightLinkActivity::ClaimAllLights() {
  auto token = std::make_shared<ClaimHandle::Token>();
  token->core = core_;
  {
    std::lock_guard lock(core_->mu);
    ++core_->claims;
  }
  woken_.Raise(std::nullopt);
  return ClaimHandle(std::move(token));
}

void LightLinkActivity::NoteInteractiveLaunch() {
  {
    std::lock_guard lock(core_->mu);
    core_->all_lights_activity = core_->clock.Now();
  }
  woken_.Raise(std::nullopt);
}

bool LightLinkActivity::Backgrounded() const {
  std::lock_guard lock(core_->mu);
  return core_->backgrounded;
}

void LightLinkActivity::SetBackgrounded(bool backgrounded) {
  {
    std::lock_guard lock(core_->mu);
    if (core_->backgrounded == backgrounded) return;
    core_->backgrounded = backgrounded;
    core_->backgrounded_at = backgrounded ? core_->clock.Now() : TimePoint{};
  }
  woken_.Raise(std::nullopt);
}

std::optional<Duration> LightLinkActivity::BackgroundedFor() const {
  std::lock_guard lock(core_->mu);
  if (!core_->backgrounded) return std::nullopt;
  return core_->clock.Now() - core_->backgrounded_at;
}

void LightLinkActivity::SetKeepConnected(bool keep) {
  // exchange returns the previous value, so setting the same value wakes nobody.
  if (keep_connected_.exchange(keep) == keep) return;
  woken_.Raise(std::nullopt);
}

std::optional<Duration> LightLinkActivity::IdleSince(std::string_view light_id) const {
  std::lock_guard lock(core_->mu);
  if (core_->claims > 0) return std::nullopt;
  std::optional<TimePoint> last = core_->all_lights_activity;
  if (auto it = core_->last_command.find(light_id); it != core_->last_command.end() && it->second) {
    // The later stamp wins: a launch 10 s ago and a command 3 s ago give 3 s.
    last = last ? std::max(*last, *it->second) : *it->second;
  }
  if (!last) return Duration::max();
  return core_->clock.Now() - *last;
}

}  // namespace lumora::core
