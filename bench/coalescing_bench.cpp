// The makers' send loop under a dragged slider: 120 requests a second for two seconds to a wire
// that takes 20 ms a send, through CoalescingWriter, beside a minimal loop on the same runtime and
// wire that wakes on each request and always sends the newest value. Counts the CPU of every
// thread but the requesting one per request, the sends made, and whether the last value went out.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/wake_signal.h"
#include "engine/lights/kit/coalescing_writer.h"

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 240;
constexpr auto kRequestPeriod = std::chrono::microseconds(8333);  // 120 a second
constexpr auto kSendTime = std::chrono::milliseconds(20);

double CpuMicros(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The fake device: a send is a 20 ms wait on the engine's clock; it keeps the last value it got.
struct Wire {
  explicit Wire(core::IClock& c) : clock(c) {}
  core::IClock& clock;
  std::mutex mu;
  int sends = 0;
  int last = -1;

  core::Task<void> Send(int value, core::CancellationToken token) {
    co_await core::Delay(clock, kSendTime, token);
    std::lock_guard lock(mu);
    ++sends;
    last = value;
  }
  bool Got(int value) {
    std::lock_guard lock(mu);
    return last == value;
  }
};

// Requests 0..kRequests-1 at 120 a second through `request`, waits (at most 5 s) until the wire
// has the last one, and fills the counters.
void Drive(benchmark::State& state, Wire& wire, const std::function<void(int)>& request) {
  const double process_before = CpuMicros(CLOCK_PROCESS_CPUTIME_ID);
  const double own_before = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
  auto next = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    std::this_thread::sleep_until(next);
    next += kRequestPeriod;
    request(i);
  }
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (!wire.Got(kRequests - 1) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!wire.Got(kRequests - 1)) state.SkipWithError("the last value never reached the wire");
  const double cpu = (CpuMicros(CLOCK_PROCESS_CPUTIME_ID) - process_before) -
                     (CpuMicros(CLOCK_THREAD_CPUTIME_ID) - own_before);
  state.counters["cpu_us_per_request"] = cpu / kRequests;
  std::lock_guard lock(wire.mu);
  state.counters["sends"] = wire.sends;
}

void BM_CoalescingWriter120Hz(benchmark::State& state) {
  for (auto _ : state) {
    core::Runtime rt{2, 1};
    core::SystemClock clock;
    Wire wire{clock};
    std::mutex mu;
    std::optional<int> pending;
    lights::kit::CoalescingWriter writer(mu, rt.GetExecutor(), {.name = "bench writer"},
                                         {[&] { return pending.has_value(); },
                                          [&](core::CancellationToken stop) -> core::Task<bool> {
                                            std::optional<int> value;
                                            {
                                              std::lock_guard lock(mu);
                                              value = std::exchange(pending, std::nullopt);
                                            }
                                            if (value) co_await wire.Send(*value, stop);
                                            co_return true;
                                          }});
    writer.Begin();
    Drive(state, wire, [&](int v) { writer.Request([&] { pending = v; }); });
    core::BlockOn(rt.GetExecutor(), writer.DisposeAsync());
  }
}
BENCHMARK(BM_CoalescingWriter120Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: one coroutine that sleeps on a wake signal and sends whatever is newest.
void BM_MinimalNewestValueLoop120Hz(benchmark::State& state) {
  for (auto _ : state) {
    core::Runtime rt{2, 1};
    core::SystemClock clock;
    Wire wire{clock};
    std::mutex mu;
    std::optional<int> pending;
    core::WakeSignal wake;
    core::CancellationSource stop;
    auto loop = [&]() -> core::Task<void> {
      for (;;) {
        co_await wake.WaitAsync(stop.Token());
        for (;;) {
          std::optional<int> value;
          {
            std::lock_guard lock(mu);
            value = std::exchange(pending, std::nullopt);
          }
          if (!value) break;
          co_await wire.Send(*value, stop.Token());
        }
      }
    };
    auto done = core::Spawn(rt.GetExecutor(), loop(), boost::asio::use_future);
    Drive(state, wire, [&](int v) {
      {
        std::lock_guard lock(mu);
        pending = v;
      }
      wake.Release();
    });
    stop.Cancel();
    try {
      done.get();
    } catch (const std::exception&) {
      // the cancellation that ends the loop
    }
  }
}
BENCHMARK(BM_MinimalNewestValueLoop120Hz)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
