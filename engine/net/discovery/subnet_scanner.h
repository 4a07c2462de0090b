// The shared IPv4 subnet sweep: subnet texts, their hosts, a TCP port probe and a bounded
// parallel run that hands every host with the port open to a driver's recogniser.
#pragma once

#include <atomic>
#include <boost/asio/ip/address_v4.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/discovery/host_range.h"
#include "engine/net/discovery/host_sequence.h"

namespace lumora::net {

class SubnetScanner {
 public:
  using Address4 = boost::asio::ip::address_v4;
  // Answers whether the host takes connections on the port.
  using Probe = std::function<core::Task<bool>(Address4 host, int port, core::CancellationToken)>;
  template <class Device>
  using Recognizer =
      std::function<core::Task<std::optional<Device>>(Address4 host, core::CancellationToken)>;

  static constexpr int kMinPrefix = 16;
  static constexpr int kMaxPrefix = 32;
  static constexpr core::Duration kDefaultConnectTimeout = std::chrono::milliseconds(400);

  // How far a sweep got: the hosts of its subnets, and those whose port probe ended before the
  // sweep did. Shared, since workers may still finish a probe after a cancelled sweep returned.
  struct Progress {
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> probed{0};
  };

  // "a.b.c.d" (one host) or "a.b.c.d/prefix" with a prefix of 16 to 32; white space around the
  // text and its parts is allowed.
  static std::optional<Ipv4Subnet> TryParse(std::string_view text);
  // The hosts of one subnet text in ascending order; empty for text that does not parse.
  static HostRange EnumerateHosts(std::string_view text);

  static std::uint32_t ToUInt32(const Address4& address) { return address.to_uint(); }
  static Address4 FromUInt32(std::uint32_t value) { return Address4(value); }

  // True when a TCP connection to the port completes within the time-out (on clock). Nothing is
  // sent; the connection is closed at once. Cancellation and every failure answer false.
  static core::Task<bool> TcpPortOpenAsync(Address4 address, int port, core::Duration timeout,
                                           core::CancellationToken token, core::IClock& clock);

  // Probes every host of the subnets on the port, at most `parallelism` at a time (at least one),
  // and runs the recogniser on each host that answers; returns what it recognised, in no
  // particular order. A failing probe or recogniser only loses that host. Cancellation ends the
  // sweep with what was found so far. Hosts are taken one at a time as workers free up, so a /16
  // costs no more memory than a /24. Throws std::invalid_argument without a recogniser.
  template <class Device>
  static core::Task<std::vector<Device>> ScanAsync(
      std::vector<std::string> subnets, int port, Recognizer<Device> recognize, Probe probe,
      int parallelism, std::optional<core::Duration> connect_timeout, core::CancellationToken token,
      core::IClock& clock, std::shared_ptr<Progress> progress = nullptr) {
    if (!recognize) throw std::invalid_argument("recognize");
    auto found = std::make_shared<Found<Device>>();
    OpenHostFn on_open = [recognize = std::move(recognize), found](Address4 host,
                                                                   core::CancellationToken t) {
      return RecognizeInto<Device>(recognize, found, host, std::move(t));
    };
    co_await SweepAsync(HostSequence(subnets), port, std::move(on_open), std::move(probe),
                        parallelism, connect_timeout.value_or(kDefaultConnectTimeout), token, clock,
                        std::move(progress));
    std::lock_guard lock(found->mu);
    co_return found->devices;
  }

 private:
  using OpenHostFn = std::function<core::Task<void>(Address4 host, core::CancellationToken)>;

  template <class Device>
  struct Found {
    std::mutex mu;
    std::vector<Device> devices;
  };

  template <class Device>
  static core::Task<void> RecognizeInto(Recognizer<Device> recognize,
                                        std::shared_ptr<Found<Device>> found, Address4 host,
                                        core::CancellationToken token) {
    std::optional<Device> device = co_await recognize(host, std::move(token));
    if (!device) co_return;
    std::lock_guard lock(found->mu);
    found->devices.push_back(std::move(*device));
  }

  static core::Task<void> SweepAsync(HostSequence hosts, int port, OpenHostFn on_open, Probe probe,
                                     int parallelism, core::Duration connect_timeout,
                                     core::CancellationToken token, core::IClock& clock,
                                     std::shared_ptr<Progress> progress);
};

}  // namespace lumora::net
