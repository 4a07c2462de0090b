#include "engine/net/discovery/subnet_scanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <charconv>
#include <string>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/flow.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/discovery/discovery_log.h"

namespace lumora::net {

namespace {

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::optional<int> ParseInteger(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

namespace asio = boost::asio;
using asio::ip::tcp;

// One connect attempt; the socket is only touched on its strand.
struct ConnectProbe {
  explicit ConnectProbe(const core::Executor& ex) : strand(asio::make_strand(ex)), socket(strand) {}
  core::Executor strand;
  tcp::socket socket;
  bool stopped = false;

  static void Stop(const std::shared_ptr<ConnectProbe>& probe) {
    asio::post(probe->strand, [probe] {
      probe->stopped = true;
      boost::system::error_code ignored;
      probe->socket.close(ignored);
    });
  }
};

// The shared state of one sweep; workers may outlive a cancelled sweep and still hold it.
struct Sweep {
  std::mutex mu;
  HostSequence hosts;
  std::size_t running = 0;
  core::Completion<> all_done;
  int port = 0;
  std::function<core::Task<void>(asio::ip::address_v4, core::CancellationToken)> on_open;
  SubnetScanner::Probe probe;
  core::CancellationToken token;
  std::shared_ptr<SubnetScanner::Progress> progress;

  explicit Sweep(HostSequence h) : hosts(std::move(h)) {}
};

core::Task<void> SweepWorkerAsync(std::shared_ptr<Sweep> sweep) {
  while (!sweep->token.IsCancellationRequested()) {
    std::optional<asio::ip::address_v4> host;
    {
      std::lock_guard lock(sweep->mu);
      host = sweep->hosts.Next();
    }
    if (!host) co_return;
    try {
      const bool open = co_await sweep->probe(*host, sweep->port, sweep->token);
      if (sweep->progress && !sweep->token.IsCancellationRequested()) ++sweep->progress->probed;
      if (open && !sweep->token.IsCancellationRequested()) {
        co_await sweep->on_open(*host, sweep->token);
      }
    } catch (const core::OperationCanceled&) {
      // The sweep is ending; the loop condition stops this worker.
    } catch (const std::exception& e) {
      DiscoveryLog(DiscoveryLogLevel::kDebug, "Subnet",
                   fmt::format("host {} skipped: {}", host->to_string(), e.what()));
    }
  }
}

}  // namespace

std::optional<Ipv4Subnet> SubnetScanner::TryParse(std::string_view text) {
  text = Trim(text);
  const std::size_t slash = text.find('/');
  const std::string_view address_text = Trim(text.substr(0, slash));
  std::optional<std::string_view> prefix_text;
  if (slash != std::string_view::npos) {
    prefix_text = text.substr(slash + 1);
    if (prefix_text->find('/') != std::string_view::npos) return std::nullopt;
  }
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(std::string(address_text), ec);
  if (ec || !address.is_v4()) return std::nullopt;
  int prefix = kMaxPrefix;
  if (prefix_text) {
    const std::optional<int> parsed = ParseInteger(*prefix_text);
    if (!parsed || *parsed < kMinPrefix || *parsed > kMaxPrefix) return std::nullopt;
    prefix = *parsed;
  }
  return Ipv4Subnet{address.to_v4().to_uint(), prefix};
}

HostRange SubnetScanner::EnumerateHosts(std::string_view text) {
  const std::optional<Ipv4Subnet> subnet = TryParse(text);
  return subnet ? HostRange::Of(*subnet) : HostRange();
}

core::Task<bool> SubnetScanner::TcpPortOpenAsync(Address4 address, int port, core::Duration timeout,
                                                 core::CancellationToken token,
                                                 core::IClock& clock) {
  if (port < 1 || port > 65535 || token.IsCancellationRequested()) co_return false;
  const core::Executor executor = core::Unwrapped(co_await asio::this_coro::executor);
  auto probe = std::make_shared<ConnectProbe>(executor);
  const tcp::endpoint endpoint(address, static_cast<std::uint16_t>(port));
  core::Completion<bool> done;
  // The clock may keep a cancelled timer's callback for a while, so neither it nor the token may
  // keep the socket (and through it the I/O pool) alive.
  const std::weak_ptr<ConnectProbe> weak = probe;
  const auto stop = [weak] {
    if (auto p = weak.lock()) ConnectProbe::Stop(p);
  };
  core::TimerHandle timer;
  if (timeout != core::kInfinite) timer = clock.ScheduleAfter(timeout, stop);
  core::CancellationRegistration registration = token.Register(stop);
  asio::post(probe->strand, [probe, done, endpoint] {
    boost::system::error_code ec;
    if (!probe->stopped) probe->socket.open(tcp::v4(), ec);
    if (probe->stopped || ec) {
      done.TrySetResult(false);
      return;
    }
    probe->socket.async_connect(endpoint, [done](boost::system::error_code connect_error) {
      done.TrySetResult(!connect_error);
    });
  });
  // Every path completes `done`: the connect finishes, or a stop aborts it.
  const bool open = co_await done.Wait();
  timer.Cancel();
  registration.Reset();
  ConnectProbe::Stop(probe);
  co_return open;
}

core::Task<void> SubnetScanner::SweepAsync(HostSequence hosts, int port, OpenHostFn on_open,
                                           Probe probe, int parallelism,
                                           core::Duration connect_timeout,
                                           core::CancellationToken token, core::IClock& clock,
                                           std::shared_ptr<Progress> progress) {
  const std::uint64_t total = hosts.Total();
  if (progress) progress->total += total;
  if (total == 0) co_return;
  if (!probe) {
    probe = [connect_timeout, &clock](Address4 host, int p, core::CancellationToken t) {
      return TcpPortOpenAsync(host, p, connect_timeout, std::move(t), clock);
    };
  }
  auto sweep = std::make_shared<Sweep>(std::move(hosts));
  sweep->port = port;
  sweep->on_open = std::move(on_open);
  sweep->probe = std::move(probe);
  sweep->token = token;
  sweep->progress = std::move(progress);
  const std::size_t workers =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(parallelism, 1), total));
  sweep->running = workers;
  const core::Executor executor = co_await asio::this_coro::executor;
  for (std::size_t i = 0; i < workers; ++i) {
    core::Spawn(executor, SweepWorkerAsync(sweep), [sweep](std::exception_ptr error) {
      if (error) core::ReportUnhandledTask("subnet sweep worker", error);
      bool last = false;
      {
        std::lock_guard lock(sweep->mu);
        last = --sweep->running == 0;
      }
      if (last) sweep->all_done.TrySetResult();
    });
  }
  try {
    co_await sweep->all_done.Wait(token);
  } catch (const core::OperationCanceled&) {
    // Cancellation ends the sweep with what was found so far.
  }
}

}  // namespace lumora::net
