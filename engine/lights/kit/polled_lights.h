// What the network providers share (Elgato, WLED, Razer): the browse loop, and the lights a
// polling provider (Elgato, WLED) found, by id, with the refresh loop that polls each of them
// every interval through kit::LightPolls. Disposal ends both loops and every poll before it
// disposes the lights' writers. No light is removed.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/lights/kit/device_discovery.h"
#include "engine/lights/kit/light_polls.h"

namespace lumora::lights::kit {

struct BrowsePauses {
  core::Duration empty;  // while no light is known: one switched on later shows up soon
  core::Duration known;
};

// Runs `pass()` (a Task<void>) until `stop` fires, each after the pause that `known_lights()` (a
// count) chooses. A pass ended cancelled once `stop` fired ends the loop; any other failure goes
// to `failed`, which answers whether to go on (none: go on).
template <class Pass, class Count>
core::Task<void> BrowseLoop(core::IClock& clock, BrowsePauses pauses, core::CancellationToken stop,
                            Pass pass, Count known_lights,
                            std::function<bool(std::exception_ptr)> failed = {}) {
  for (;;) {
    try {
      co_await pass();
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (core::IsCancellation(failure) && stop.IsCancellationRequested()) co_return;
      if (failed && !failed(failure)) co_return;
    }
    const core::Duration pause = known_lights() == 0 ? pauses.empty : pauses.known;
    if (!co_await core::TryDelay(clock, pause, stop)) co_return;
  }
}

// The polls a light missed in a row: it is shown unavailable from the second, reported at it.
struct MissedPolls {
  struct Miss {
    bool unavailable = false;
    bool report = false;
  };
  int count = 0;

  // Its read-back marks are stale: the device may have been changed meanwhile.
  bool Lost() const { return count > 1; }
  void Answered() { count = 0; }
  Miss Missed() {
    ++count;
    return {count > 1, count == 2};
  }
  // Another device answered at its address: unavailable at once, as after two misses.
  Miss WrongDevice() { return {true, std::exchange(count, 2) < 2}; }
};

struct PolledLightsLoops {
  core::Duration window{};  // of each browse
  BrowsePauses pauses;
  core::Duration refresh{};
  std::string tag;        // names the loops: "<tag> discovery loop", "<tag> refresh loop"
  std::string poll_name;  // names each poll
  std::function<bool(std::exception_ptr)> browse_failed;  // as BrowseLoop's `failed`
};

// `Owner` runs the steps (a friend when they are its own):
//   Task<void> TryAddAsync(Device device, CancellationToken stop);
//   Task<void> RefreshOneAsync(std::string id, Entry entry, CancellationToken stop);
// `Entry` holds a `writer` that has DisposeAsync.
template <class Owner, class Device, class Entry>
class PolledLights {
 public:
  // `owner` outlives this; at most `slots` polls run at once.
  PolledLights(Owner& owner, core::Executor executor, int slots)
      : owner_(owner), polls_(slots), scope_(std::move(executor)) {}

  // Fires when disposal begins.
  core::CancellationToken Token() const { return scope_.Token(); }
  // For tests: how many polls have ended, their outcome handled.
  std::size_t PollsEnded() const { return polls_.Ended(); }

  // Once, and never once disposal began: starts both loops over `discovery` and `clock`, which
  // outlive this.
  void Start(IDeviceDiscovery<Device>& discovery, core::IClock& clock, PolledLightsLoops loops) {
    {
      std::lock_guard lock(mu_);
      if (started_ || disposing_) return;
      started_ = true;
    }
    const core::CancellationToken stop = scope_.Token();
    auto pass = [this, &discovery, window = loops.window, stop]() -> core::Task<void> {
      const std::vector<Device> devices = co_await discovery.DiscoverAsync(window, stop);
      for (const Device& device : devices) co_await owner_.TryAddAsync(device, stop);
    };
    auto known = [this] { return Locked([](const auto& lights) { return lights.size(); }); };
    scope_.Start(BrowseLoop(clock, loops.pauses, stop, std::move(pass), std::move(known),
                            std::move(loops.browse_failed)),
                 loops.tag + " discovery loop");
    scope_.Start(RefreshLoop(clock, loops.refresh, loops.poll_name), loops.tag + " refresh loop");
  }

  // Runs `f(lights)` under the lock, which also guards what the owner keeps beside them.
  template <class F>
  decltype(auto) Locked(F&& f) {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(lights_);
  }
  bool Disposing() const {
    std::lock_guard lock(mu_);
    return disposing_;
  }

  // Keeps `entry` unless disposal began or a light is kept under `id`; a light not kept has its
  // writer disposed before the answer.
  core::Task<bool> KeepAsync(std::string id, Entry entry) {
    const bool kept = Locked(
        [&](auto& lights) { return !disposing_ && lights.emplace(std::move(id), entry).second; });
    if (!kept) co_await entry.writer->DisposeAsync();
    co_return kept;
  }

  // Every call waits for the same end.
  core::Task<void> DisposeAsync() {
    Locked([this](auto&) { disposing_ = true; });
    co_await scope_.DisposeAsync();
    std::vector<decltype(Entry::writer)> writers;
    Locked([&](auto& lights) {
      for (auto& [id, entry] : lights) writers.push_back(entry.writer);
    });
    for (auto& w : writers) co_await w->DisposeAsync();
  }

 private:
  core::Task<void> RefreshLoop(core::IClock& clock, core::Duration interval,
                               std::string poll_name) {
    const core::CancellationToken stop = scope_.Token();
    while (co_await core::TryDelay(clock, interval, stop)) {
      std::vector<std::pair<std::string, Entry>> entries;
      Locked([&](const auto& lights) { entries.assign(lights.begin(), lights.end()); });
      for (auto& [id, entry] : entries) {
        polls_.Start(scope_, id, owner_.RefreshOneAsync(id, entry, stop), stop, poll_name);
      }
    }
  }

  Owner& owner_;
  LightPolls polls_;
  mutable std::mutex mu_;
  bool started_ = false;
  bool disposing_ = false;  // no light is kept from then on
  std::map<std::string, Entry> lights_;
  // Last, so it is destroyed first: a loop still running is caught before what it uses goes.
  core::TaskScope scope_;
};

}  // namespace lumora::lights::kit
