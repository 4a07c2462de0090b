// Discovery helpers: parsing a typical mDNS answer, and subnet sweeps (time and peak heap).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/discovery/mdns_test_packets.h"
#include "engine/net/discovery/subnet_scanner.h"

namespace {

// Heap accounting for the peak-memory figures: bytes live now and the high-water mark.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void NoteAlloc(void* p) {
  if (!p) return;
  const auto now = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  auto peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void NoteFree(void* p) {
  if (p) g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  NoteAlloc(p);
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept {
  NoteFree(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

using lumora::core::Runtime;
using lumora::net::Mdns;
using lumora::net::SubnetScanner;
namespace pk = lumora::net::mdns_test_packets;

// What a key light answers: PTR, SRV, TXT, A and an AAAA record (skipped).
pk::Bytes TypicalAnswer() {
  const std::string instance = "Elgato Key Light 3C6A._elg._tcp.local";
  return pk::Cat(
      {pk::Header(0, 2, 0, 3),
       pk::Rr(pk::Labels("_elg._tcp.local"), Mdns::kTypePtr, pk::Labels(instance)),
       pk::Rr(pk::Labels(instance), Mdns::kTypeSrv,
              pk::SrvData(9123, pk::Labels("elgato-key-light-3c6a.local"))),
       pk::Rr(pk::Labels(instance), Mdns::kTypeTxt,
              pk::Txt({"mf=Elgato", "dt=53", "id=3C:6A:9D:12:34:56",
                       "md=Elgato Key Light 20GAK9901", "pv=1.0"})),
       pk::Rr(pk::Labels("elgato-key-light-3c6a.local"), Mdns::kTypeA, {192, 168, 1, 40}),
       pk::Rr(pk::Labels("elgato-key-light-3c6a.local"), 28, pk::Bytes(16, 0xFE))});
}

void BM_ParseTypicalAnswer(benchmark::State& state) {
  const pk::Bytes packet = TypicalAnswer();
  for (auto _ : state) {
    auto records = Mdns::ParseRecords(packet);
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(BM_ParseTypicalAnswer);

// A loopback port that nothing listens on.
int FreePort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

SubnetScanner::Recognizer<std::string> NameHost() {
  return [](SubnetScanner::Address4 host,
            lumora::core::CancellationToken) -> lumora::core::Task<std::optional<std::string>> {
    co_return host.to_string();
  };
}

// Peak heap above what was live when the sweep started, the largest over the iterations.
struct PeakMeter {
  std::int64_t start = 0;
  std::int64_t worst = 0;
  void Begin() {
    start = g_live.load();
    g_peak.store(start);
  }
  void End() { worst = std::max(worst, g_peak.load() - start); }
  void Report(benchmark::State& state) const {
    state.counters["peak_heap_KiB"] = benchmark::Counter(static_cast<double>(worst) / 1024.0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MiB"] =
        benchmark::Counter(static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
};

// The real TCP probe on the real clock over loopback hosts where every connect is refused.
// Between sweeps the clock's cancelled 0.4 s timers are let run out, so that each sweep's peak is
// its own.
void BM_SweepLoopbackNoListeners(benchmark::State& state) {
  Runtime runtime(4, 1);
  const int port = FreePort();
  const std::string subnet = state.range(0) == 16 ? "127.6.0.0/16" : "127.6.0.0/24";
  PeakMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    meter.Begin();
    state.ResumeTiming();
    auto found = lumora::core::BlockOn(
        runtime.GetExecutor(),
        SubnetScanner::ScanAsync<std::string>({subnet}, port, NameHost(), {}, 64, std::nullopt, {},
                                              lumora::core::SystemClock::Instance()));
    meter.End();
    if (!found.empty()) state.SkipWithError("something listens on the probe port");
  }
  meter.Report(state);
}
BENCHMARK(BM_SweepLoopbackNoListeners)
    ->Arg(24)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SweepLoopbackNoListeners)
    ->Arg(16)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sweep machinery alone over a /24 and a /16 with an instant probe: peak heap must not grow
// with the number of hosts.
void BM_SweepMachinery(benchmark::State& state) {
  Runtime runtime(4, 1);
  const std::string subnet = state.range(0) == 16 ? "127.5.0.0/16" : "127.5.0.0/24";
  SubnetScanner::Probe closed = [](SubnetScanner::Address4, int,
                                   lumora::core::CancellationToken) -> lumora::core::Task<bool> {
    co_return false;
  };
  PeakMeter meter;
  for (auto _ : state) {
    meter.Begin();
    auto found = lumora::core::BlockOn(
        runtime.GetExecutor(),
        SubnetScanner::ScanAsync<std::string>({subnet}, 80, NameHost(), closed, 64, std::nullopt,
                                              {}, lumora::core::SystemClock::Instance()));
    meter.End();
    benchmark::DoNotOptimize(found);
  }
  meter.Report(state);
}
BENCHMARK(BM_SweepMachinery)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
