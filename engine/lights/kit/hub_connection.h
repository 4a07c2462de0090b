// What the connections of saved hubs (Hue bridges, Home Assistant servers) share: the hub's lights
// by id, kept in step with what it reports (a light whose description changed is made again, one
// it no longer reports is retired), and the reconnect loop. Cycles run until the connection is
// disposed, a resync ending the running one so the next begins at once; a failed cycle waits 2,
// 4, 8 ... up to 60 s, counted afresh after one that stayed in step for over a minute; the hub
// refusing its key or token ends the loop for good.
#pragma once

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_enums.h"
#include "engine/lights/kit/saved_hubs.h"

namespace lumora::lights::kit {

template <class Light>
class HubConnection {
 public:
  static constexpr core::Duration kMaxWait = std::chrono::seconds(60);
  static constexpr core::Duration kSyncedLongEnough = std::chrono::seconds(60);

  virtual ~HubConnection() = default;

  std::vector<std::shared_ptr<Light>> Lights() const {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<Light>> out;
    out.reserve(lights_.size());
    for (const auto& [id, entry] : lights_) out.push_back(entry.light);
    return out;
  }

  // Ends the running cycle without waiting.
  void Resync() {
    std::lock_guard lock(mu_);
    if (cycle_) cycle_->Cancel();
  }

 protected:
  using Dispatch = std::function<void(const std::function<void()>&)>;
  struct Entry {
    std::shared_ptr<Light> light;
    core::Subscription failures;  // the connection's watch on the light's writer
  };
  // What one round of reconciliation changed, for the sink outside the lock.
  struct Round {
    std::set<std::string> seen;
    std::vector<Entry> retired;
    std::vector<std::shared_ptr<Light>> added;
  };

  // The sink and the clock outlive the connection; `dispatch` runs light changes.
  HubConnection(IHubLightSink<Light>& sink, Dispatch dispatch, core::IClock& clock,
                core::Executor executor)
      : sink_(sink), dispatch_(std::move(dispatch)), clock_(clock), scope_(std::move(executor)) {}

  // One cycle, which sets `synced_at` once in step with the hub; the next begins when it returns.
  virtual core::Task<void> CycleAsync(core::CancellationToken cycle,
                                      std::optional<core::TimePoint>& synced_at) = 0;
  // The hub refused its key or token.
  virtual void Refused(std::exception_ptr refusal) = 0;
  // A failed cycle, before the wait: why, and whether it got in step first.
  virtual void Failed(std::exception_ptr failure, bool synced) = 0;

  // Starts the loop, once; `Refusal` is the exception of a refused key or token. The loop begins
  // by posting, as the caller may hold a lock a cycle needs.
  template <class Refusal>
  void StartLoop(std::string name) {
    {
      std::lock_guard lock(mu_);
      if (std::exchange(started_, true)) return;
    }
    scope_.Start(RunAsync<Refusal>(), std::move(name));
  }

  void SetAllAvailability(core::LightAvailability availability) {
    for (const auto& light : Lights()) {
      dispatch_([light, availability] { light->SetAvailability(availability); });
    }
  }

  // Under the lock: keeps the light of the description's id while the hub still describes it
  // alike; otherwise the entry `make` answers takes its place (a light of that id described
  // otherwise is retired). Answers the light and whether this call made it.
  template <class Spec, class Make>
  std::pair<std::shared_ptr<Light>, bool> PutLocked(Round& round, const Spec& spec, Make&& make) {
    round.seen.insert(spec.Id);
    if (auto it = lights_.find(spec.Id); it != lights_.end()) {
      if (it->second.light->Spec() == spec) return {it->second.light, false};
      round.retired.push_back(std::move(it->second));
      lights_.erase(it);
    }
    Entry entry = make();
    std::shared_ptr<Light> light = entry.light;
    lights_.emplace(spec.Id, std::move(entry));
    round.added.push_back(light);
    return {light, true};
  }

  // Under the lock: retires every light the round did not see.
  void SweepLocked(Round& round) {
    for (auto it = lights_.begin(); it != lights_.end();) {
      if (round.seen.contains(it->first)) {
        ++it;
      } else {
        round.retired.push_back(std::move(it->second));
        it = lights_.erase(it);
      }
    }
  }

  // Takes each light out of the list, then ends its watch and disposes its writer, in turn.
  core::Task<void> RetireAsync(std::vector<Entry> entries) {
    for (Entry& e : entries) {
      dispatch_([this, light = e.light] { sink_.Remove(light); });
      e.failures.Reset();
      co_await e.light->Writer()->DisposeAsync();
    }
  }

  // Ends the loop, then retires every light.
  core::Task<void> DisposeLightsAsync() {
    co_await scope_.DisposeAsync();
    std::vector<Entry> entries;
    {
      std::lock_guard lock(mu_);
      for (auto& [id, entry] : lights_) entries.push_back(std::move(entry));
      lights_.clear();
    }
    co_await RetireAsync(std::move(entries));
  }

  IHubLightSink<Light>& sink_;
  const Dispatch dispatch_;
  core::IClock& clock_;
  mutable std::mutex mu_;
  std::map<std::string, Entry> lights_;
  std::optional<core::CancellationSource> cycle_;  // the running cycle's, for Resync
  bool started_ = false;
  core::TaskScope scope_;  // last of the base: the loop ends before the state it uses goes

 private:
  template <class Refusal>
  core::Task<void> RunAsync() {
    co_await boost::asio::post(scope_.GetExecutor(), boost::asio::use_awaitable);
    const core::CancellationToken stop = scope_.Token();
    int failures = 0;
    while (!stop.IsCancellationRequested()) {
      core::CancellationToken cycle;
      {
        std::lock_guard lock(mu_);
        cycle_ = core::CancellationSource::Linked({stop});
        cycle = cycle_->Token();
      }
      std::optional<core::TimePoint> synced_at;
      std::exception_ptr failure;
      try {
        co_await CycleAsync(cycle, synced_at);
        continue;
      } catch (const core::OperationCanceled&) {
        if (stop.IsCancellationRequested()) co_return;
        if (cycle.IsCancellationRequested()) continue;  // a resync
        failure = std::current_exception();             // the cycle's own time limit
      } catch (const Refusal&) {
        Refused(std::current_exception());
        co_return;
      } catch (...) {
        failure = std::current_exception();
      }
      if (synced_at && clock_.Now() - *synced_at > kSyncedLongEnough) failures = 0;
      ++failures;
      Failed(failure, synced_at.has_value());
      const core::Duration wait = std::min<core::Duration>(
          std::chrono::seconds(std::int64_t{1} << std::min(failures, 6)), kMaxWait);
      if (!co_await core::TryDelay(clock_, wait, stop)) co_return;
    }
  }
};

}  // namespace lumora::lights::kit
