// The entries a provider keeps for the devices it finds attached, keyed by id, and the two loops
// that keep them: a sweep that adds new devices and drops gone ones, again after each interval or
// sooner when woken, and a refresh that reads the kept ones back, a few at a time. Disposal ends
// both loops before it disposes the entries, so no loop touches an entry once it is released.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/base/runtime/when.h"

namespace lumora::lights::kit {

// `Owner` runs the steps, and makes this a friend when they are its own:
//   Task<void> SweepAsync(CancellationToken stop);
//   void SweepFailed(std::exception_ptr failure);  // not by stopping
//   Task<void> RefreshOneAsync(std::shared_ptr<const Entry> entry, CancellationToken stop);
//   Task<void> DisposeEntryAsync(std::shared_ptr<const Entry> entry);  // never throws
template <class Owner, class Entry>
class SweptDevices {
 public:
  using EntryPtr = std::shared_ptr<const Entry>;

  // The loops run on `executor`; `owner` outlives this.
  SweptDevices(Owner& owner, core::Executor executor)
      : owner_(owner), scope_(std::move(executor)) {}

  // Once only, and never once disposal began: starts the sweep loop, its first sweep at once and
  // the next `sweep` after the last, or sooner once `wakes` is raised, and the refresh loop: every
  // `refresh` it refreshes each entry kept at that moment, at most `slots` at once. `what` names
  // them.
  void Start(core::IClock& clock, core::Duration sweep, core::Duration refresh, std::size_t slots,
             const std::string& what, core::Event<>* wakes = nullptr) {
    {
      std::lock_guard lock(mu_);
      if (started_ || scope_.IsDisposing()) return;
      started_ = true;
    }
    if (wakes) wakes_ = wakes->Subscribe([wake = wake_] { wake->Signal(); });
    scope_.Start(SweepLoop(clock, sweep), what + " sweep loop");
    scope_.Start(RefreshLoop(clock, refresh, slots), what + " refresh loop");
  }
  core::TaskScope& Scope() { return scope_; }

  // In id order.
  std::vector<std::string> Ids() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> ids;
    for (const auto& [id, entry] : entries_) ids.push_back(id);
    return ids;
  }
  EntryPtr Find(const std::string& id) const {
    std::lock_guard lock(mu_);
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second;
  }
  // Takes out the entries `gone(id, entry)` names, in id order.
  template <class Gone>
  std::vector<EntryPtr> TakeGone(const Gone& gone) {
    std::vector<EntryPtr> removed;
    std::lock_guard lock(mu_);
    std::erase_if(entries_, [&](const auto& entry) {
      const bool taken = gone(entry.first, *entry.second);
      if (taken) removed.push_back(entry.second);
      return taken;
    });
    return removed;
  }
  // Keeps `entry` unless one is kept under its id already.
  bool TryAdd(const std::string& id, EntryPtr entry) {
    std::lock_guard lock(mu_);
    return entries_.emplace(id, std::move(entry)).second;
  }
  // Puts `replacement` in the place of `current`, unless `current` is no longer kept.
  bool Replace(const std::string& id, const EntryPtr& current, EntryPtr replacement) {
    std::lock_guard lock(mu_);
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second != current) return false;
    it->second = std::move(replacement);
    return true;
  }

  // Ends the loops and whatever else runs in the scope, then disposes every entry.
  core::Task<void> DisposeAsync() {
    wakes_.Reset();
    co_await scope_.DisposeAsync();
    std::map<std::string, EntryPtr> entries;
    {
      std::lock_guard lock(mu_);
      entries.swap(entries_);
    }
    for (auto& [id, entry] : entries) co_await owner_.DisposeEntryAsync(entry);
  }

 private:
  // Held by the subscription too, so a late change notice never reaches an owner that is gone.
  struct Wake {
    std::mutex mu;
    std::optional<core::CancellationSource> waiting;
    bool pending = false;

    void Signal() {
      std::optional<core::CancellationSource> wake;
      {
        std::lock_guard lock(mu);
        if (waiting) {
          wake = waiting;
        } else {
          pending = true;  // during a sweep: the next wait ends at once
        }
      }
      if (wake) wake->Cancel();
    }
  };
  struct Round {
    std::mutex mu;
    std::vector<EntryPtr> entries;
    std::size_t next = 0;
  };

  core::Task<void> SweepLoop(core::IClock& clock, core::Duration interval) {
    const core::CancellationToken stop = scope_.Token();
    for (;;) {
      std::exception_ptr failure;
      try {
        co_await owner_.SweepAsync(stop);
      } catch (...) {
        failure = std::current_exception();
      }
      if (stop.IsCancellationRequested()) co_return;
      if (failure) owner_.SweepFailed(failure);

      core::CancellationSource wait = core::CancellationSource::Linked({stop});
      {
        std::lock_guard lock(wake_->mu);
        if (std::exchange(wake_->pending, false)) wait.Cancel();
        wake_->waiting = wait;
      }
      co_await core::TryDelay(clock, interval, wait.Token());
      {
        std::lock_guard lock(wake_->mu);
        wake_->waiting.reset();
      }
      if (stop.IsCancellationRequested()) co_return;
    }
  }

  core::Task<void> RefreshLoop(core::IClock& clock, core::Duration interval, std::size_t slots) {
    const core::CancellationToken stop = scope_.Token();
    for (;;) {
      if (!co_await core::TryDelay(clock, interval, stop)) co_return;
      auto round = std::make_shared<Round>();
      {
        std::lock_guard lock(mu_);
        for (const auto& [id, entry] : entries_) round->entries.push_back(entry);
      }
      std::vector<core::Task<void>> workers;
      const std::size_t count = std::min(slots, round->entries.size());
      for (std::size_t i = 0; i < count; ++i) workers.push_back(RefreshSlot(round, stop));
      co_await core::WhenAll(std::move(workers));
    }
  }

  // A slot takes the next entry of the round when its last one is done.
  core::Task<void> RefreshSlot(std::shared_ptr<Round> round, core::CancellationToken stop) {
    for (;;) {
      if (stop.IsCancellationRequested()) co_return;
      EntryPtr entry;
      {
        std::lock_guard lock(round->mu);
        if (round->next >= round->entries.size()) co_return;
        entry = round->entries[round->next++];
      }
      co_await owner_.RefreshOneAsync(std::move(entry), stop);
    }
  }

  Owner& owner_;
  const std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
  core::Subscription wakes_;
  mutable std::mutex mu_;
  bool started_ = false;
  std::map<std::string, EntryPtr> entries_;
  core::TaskScope scope_;  // last: the loops end before anything they use goes
};

}  // namespace lumora::lights::kit
