/*
 * Repeats a sweep of the subnets until an unknown host completes the handshake or the deadline
 * passes. The scanner calls Handshake through the recognizer, and a failed handshake becomes no
 * match instead of an error. The known list and the log are shared by all sweeps, while each sweep
 * gets its own cancellation, so the deadline can end a sweep without touching the caller's token.
 */
#include "engine/lights/razer/razer_light_locator.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/razer/razer_device.h"
#include "engine/lights/razer/razer_errors.h"
#include "engine/lights/razer/razer_key_light_client.h"
#include "engine/net/discovery/host_range.h"

namespace lumora::razer {
namespace {

// One line per address and text: a light that answers every sweep is logged once.
class SearchLog {
 public:
  // A repeated text is dropped and a changed one replaces the stored one: failed, failed, answered
  // gives two lines. Handshakes may run in parallel, hence the lock; the trace is written after it
  // is released.
  void Write(const RazerLightLocator::Address4& address, const std::string& text) {
    const std::string key = address.to_string();
    {
      std::lock_guard lock(mu_);
      auto [it, added] = last_.try_emplace(key, text);
      if (!added) {
        if (it->second == text) return;
        it->second = text;
      }
    }
    core::Trace::WriteLine("[razer pair] " + key + ":" + std::to_string(RazerDevice::kControlPort) +
                           " " + text);
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> last_;
};

// Taken by value, the connector lives in this coroutine's frame; a connector that is itself a
// coroutine lambda needs its captures alive until the link is open.
core::Task<std::optional<RazerLightLocator::Address4>> Handshake(
    RazerLightLocator::Address4 address, std::shared_ptr<const std::vector<std::string>> known,
    RazerLightLocator::Connector connector, std::shared_ptr<SearchLog> log, core::IClock& clock,
    core::CancellationToken token) {
  // Compared as text, so a known entry must be spelt as to_string spells it, such as 192.168.1.20.
  if (std::find(known->begin(), known->end(), address.to_string()) != known->end()) {
    co_return std::nullopt;
  }
  std::exception_ptr failure;
  try {
    co_await RazerKeyLightClient::ProbeAsync(co_await connector(address, token), clock, false,
                                             token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    log->Write(address, "answered the handshake");
    co_return address;
  }
  // A failure under a cancelled token says nothing about the light, so it is passed on unlogged.
  if (token.IsCancellationRequested()) std::rethrow_exception(failure);
  log->Write(address, "is open but failed the handshake, " + DescribeFailure(failure));
  co_return std::nullopt;
}

std::string Seconds(core::Duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

}  // namespace

core::Task<std::optional<RazerLightLocator::Address4>> RazerLightLocator::FindNewlyJoinedAsync(
    std::vector<std::string> known, Connector connector, core::IClock& clock,
    core::CancellationToken token, core::Duration limit) {
  co_return co_await FindNewlyJoinedAsync(std::move(known), LocalSubnets(), std::move(connector),
                                          {}, limit, kPause, clock, std::move(token));
}

core::Task<std::optional<RazerLightLocator::Address4>> RazerLightLocator::FindNewlyJoinedAsync(
    std::vector<std::string> known, std::vector<std::string> subnets, Connector connector,
    net::SubnetScanner::Probe probe, core::Duration limit, core::Duration pause,
    core::IClock& clock, core::CancellationToken token) {
  if (subnets.empty()) {
    core::Trace::WriteLine("[razer pair] no local IPv4 subnet to search for the light");
    co_return std::nullopt;
  }
  std::string joined;
  for (const std::string& subnet : subnets) joined += (joined.empty() ? "" : ", ") + subnet;
  core::Trace::WriteLine("[razer pair] searching " + joined + " for a new light for up to " +
                         Seconds(limit) + " s");
  const auto known_set = std::make_shared<const std::vector<std::string>>(std::move(known));
  const auto log = std::make_shared<SearchLog>();
  net::SubnetScanner::Recognizer<Address4> recognize =
      [known_set, connector, log, &clock](Address4 host, core::CancellationToken t) {
        return Handshake(host, known_set, connector, log, clock, std::move(t));
      };
  // Fixed once, so sweeps and pauses both use up the limit.
  const core::TimePoint deadline = clock.Now() + limit;
  for (;;) {
    const core::CancellationSource sweep = core::CancellationSource::Linked({token});
    const core::Duration left = deadline - clock.Now();
    // A pause can overrun the deadline: with 2 s left and a pause of 3 s, left is -1 s here. The
    // sweep then starts cancelled and the deadline check below ends the search.
    if (left <= core::Duration::zero()) {
      sweep.Cancel();
    } else {
      sweep.CancelAfter(clock, left);
    }
    const std::vector<Address4> found = co_await net::SubnetScanner::ScanAsync<Address4>(
        subnets, RazerDevice::kControlPort, recognize, probe, kParallelism, std::nullopt,
        sweep.Token(), clock);
    sweep.Cancel();
    token.ThrowIfCancellationRequested();
    // Tested before the deadline, so a light found by a sweep that was cut short still counts.
    if (!found.empty()) co_return found.front();
    if (clock.Now() >= deadline) {
      core::Trace::WriteLine("[razer pair] no new light answered before the deadline");
      co_return std::nullopt;
    }
    co_await core::Delay(clock, pause, token);
  }
}

std::vector<std::string> RazerLightLocator::LocalSubnets() {
  std::vector<Address4> addresses;
  ifaddrs* list = nullptr;
  // A failure counts as no subnets, which ends the search at once with no light.
  if (::getifaddrs(&list) != 0) return {};
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // An interface may have no address at all, so the null test comes before the family.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    const Address4 address(ntohl(in->sin_addr.s_addr));
    if (address.is_loopback() || address.is_multicast() || address.is_unspecified()) continue;
    addresses.push_back(address);
  }
  ::freeifaddrs(list);
  return net::Slash24SubnetsOf(addresses);
}

}  // namespace lumora::razer
