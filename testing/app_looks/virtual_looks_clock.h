// Virtual time for the Looks store: wall and monotonic clocks that move only when told, and
// delayed work that runs when its time is reached.
#pragma once

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/stores/looks_ports.h"

namespace lumora::testing {

class VirtualLooksClock final : public app::LooksClock {
 public:
  // The wall clock is its base plus the monotonic time, so steps of 0.3 s add up exactly;
  // setting the clock back moves the base.
  double wallBase = 1'800'000'000.0;
  int64_t mono = 0;

  double wallNow() const override { return wallBase + static_cast<double>(mono) / 1000.0; }
  int64_t monotonicMs() const override { return mono; }
  void after(int64_t ms, QObject* context, std::function<void()> work) override {
    timers_.push_back({mono + ms, seq_++, context, std::move(work)});
  }

  // Moves both clocks forward by `ms`, running each due piece of work at its own time. Bounded:
  // at most `limit` pieces run.
  void advance(int64_t ms, int limit = 100000) {
    const int64_t until = mono + ms;
    for (int ran = 0; ran < limit; ++ran) {
      auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
      });
      if (next == timers_.end() || next->at > until) break;
      Timer t = std::move(*next);
      timers_.erase(next);
      mono = t.at;
      if (t.context != nullptr) t.work();
    }
    mono = until;
  }
  size_t pending() const { return timers_.size(); }

 private:
  struct Timer {
    int64_t at;
    uint64_t seq;
    QPointer<QObject> context;
    std::function<void()> work;
  };
  std::vector<Timer> timers_;
  uint64_t seq_ = 0;
};

// A camera whose latest frame the test sets.
class ScriptedLooksCamera final : public app::LooksCamera {
 public:
  int activations = 0;
  std::optional<app::camera::CameraFrameInfo> frame;
  std::optional<RequestId> current;
  void activate() override { ++activations; }
  std::optional<app::camera::CameraFrameInfo> frameInfo() const override { return frame; }
  bool isCurrentRequest(const RequestId& request) const override {
    return current && *current == request;
  }
};

// A permission the test sets; a request is answered when the test says.
class ScriptedCameraPermission final : public app::CameraPermission {
 public:
  int value = 3;
  std::function<void(bool)> pending;
  int status() const override { return value; }
  void request(std::function<void(bool)> done) override { pending = std::move(done); }
};

}  // namespace lumora::testing
