#include "engine/net/discovery/udp_mdns_transport.h"

#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "engine/base/runtime/cancellation.h"
#include "engine/net/discovery/discovery_log.h"

namespace lumora::net {

namespace asio = boost::asio;
using asio::ip::address_v4;
using asio::ip::udp;

const address_v4 UdpMdnsTransport::kGroup = address_v4({224, 0, 0, 251});

namespace {

// Large enough for any UDP datagram, so nothing arrives truncated.
constexpr std::size_t kReceiveBufferSize = 65536;

void Log(DiscoveryLogLevel level, const std::string& text) { DiscoveryLog(level, "mDNS", text); }

// One socket; every operation on it runs on its strand.
struct Client {
  explicit Client(const core::Executor& strand) : executor(strand), socket(strand) {}
  core::Executor executor;
  udp::socket socket;
  address_v4 address;
};

struct Run {
  explicit Run(core::CancellationSource c) : cancel(std::move(c)) {}
  std::vector<std::shared_ptr<Client>> clients;
  core::CancellationSource cancel;  // the run's end, or the transport's disposal
};

void CloseOnStrand(const std::shared_ptr<Client>& client) {
  asio::post(client->executor, [client] {
    boost::system::error_code ec;
    client->socket.close(ec);
  });
}

core::Task<void> ReceiveLoopAsync(std::shared_ptr<Client> client,
                                  IMdnsTransport::PacketCallback on_packet,
                                  core::CancellationToken token) {
  // Only closing the socket ends a pending receive.
  const core::CancellationRegistration close = token.Register([client] { CloseOnStrand(client); });
  std::vector<std::uint8_t> buffer(kReceiveBufferSize);
  udp::endpoint from;
  while (!token.IsCancellationRequested()) {
    auto [ec, n] = co_await client->socket.async_receive_from(asio::buffer(buffer), from,
                                                              asio::as_tuple(asio::use_awaitable));
    if (ec) {
      // Closing the socket at stop lands here too; anything else ends this socket's loop.
      if (ec != asio::error::operation_aborted && !token.IsCancellationRequested()) {
        Log(DiscoveryLogLevel::kDebug,
            fmt::format("receive on {} ended: {}", client->address.to_string(), ec.message()));
      }
      co_return;
    }
    try {
      on_packet(std::span<const std::uint8_t>(buffer.data(), n));
    } catch (const std::exception& e) {
      Log(DiscoveryLogLevel::kDebug, fmt::format("packet callback failed: {}", e.what()));
    }
  }
}

std::shared_ptr<Client> OpenClient(const core::Executor& executor, const address_v4& address) {
  auto client = std::make_shared<Client>(asio::make_strand(executor));
  client->address = address;
  udp::socket& s = client->socket;
  try {
    s.open(udp::v4());
    s.set_option(udp::socket::reuse_address(true));
    const int one = 1;
    if (::setsockopt(s.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
      throw boost::system::system_error(errno, boost::system::system_category(), "SO_REUSEPORT");
    }
    s.bind(udp::endpoint(address_v4::any(), UdpMdnsTransport::kPort));
    s.set_option(asio::ip::multicast::outbound_interface(address));
    s.set_option(asio::ip::multicast::join_group(UdpMdnsTransport::kGroup, address));
  } catch (const boost::system::system_error& e) {
    Log(DiscoveryLogLevel::kDebug,
        fmt::format("no mDNS socket on {}: {}", address.to_string(), e.what()));
    boost::system::error_code ignored;
    s.close(ignored);
    return nullptr;
  }
  return client;
}

}  // namespace

struct UdpMdnsTransport::Impl {
  core::Executor executor;
  std::mutex mu;
  std::shared_ptr<Run> current;
};

class UdpMdnsTransport::RunHandle final : public IMdnsTransport::Handle {
 public:
  RunHandle(std::shared_ptr<Impl> impl, std::shared_ptr<Run> run)
      : impl_(std::move(impl)), run_(std::move(run)) {}
  ~RunHandle() override { Dispose(); }

  void Dispose() override {
    if (disposed_.exchange(true)) return;
    {
      std::lock_guard lock(impl_->mu);
      if (impl_->current == run_) impl_->current.reset();
    }
    run_->cancel.Cancel();  // closes the run's sockets
  }

 private:
  std::shared_ptr<Impl> impl_;
  std::shared_ptr<Run> run_;
  std::atomic<bool> disposed_{false};
};

UdpMdnsTransport::UdpMdnsTransport(core::Executor executor)
    : impl_(std::make_shared<Impl>()), scope_(executor) {
  impl_->executor = std::move(executor);
}

UdpMdnsTransport::~UdpMdnsTransport() = default;

std::unique_ptr<IMdnsTransport::Handle> UdpMdnsTransport::Start(PacketCallback on_packet) {
  if (scope_.IsDisposing()) throw std::runtime_error("The mDNS transport is disposed.");
  auto run = std::make_shared<Run>(core::CancellationSource::Linked({scope_.Token()}));
  for (const address_v4& address : LocalIPv4Addresses()) {
    if (auto client = OpenClient(impl_->executor, address)) run->clients.push_back(client);
  }
  {
    std::lock_guard lock(impl_->mu);
    impl_->current = run;
  }
  const core::CancellationToken token = run->cancel.Token();
  for (const auto& client : run->clients) {
    scope_.Start(client->executor, ReceiveLoopAsync(client, on_packet, token), "mDNS receive loop");
  }
  return std::make_unique<RunHandle>(impl_, run);
}

core::Task<void> UdpMdnsTransport::DisposeAsync() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->current.reset();
  }
  // Cancelling the scope ends every run, which closes its sockets.
  co_await scope_.DisposeAsync();
}

void UdpMdnsTransport::Send(std::span<const std::uint8_t> packet) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(impl_->mu);
    run = impl_->current;
  }
  if (!run || run->clients.empty()) return;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(packet.begin(), packet.end());
  const udp::endpoint group(kGroup, kPort);
  for (const auto& client : run->clients) {
    asio::post(client->executor, [client, bytes, group] {
      client->socket.async_send_to(
          asio::buffer(*bytes), group, [client, bytes](boost::system::error_code ec, std::size_t) {
            if (ec && ec != asio::error::operation_aborted && ec != asio::error::bad_descriptor) {
              Log(DiscoveryLogLevel::kDebug,
                  fmt::format("send on {} failed: {}", client->address.to_string(), ec.message()));
            }
          });
    });
  }
}

std::vector<address_v4> UdpMdnsTransport::LocalIPv4Addresses() {
  std::vector<address_v4> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    Log(DiscoveryLogLevel::kWarning,
        fmt::format("cannot list network interfaces: {}", std::strerror(errno)));
    return out;
  }
  for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
    const unsigned flags = ifa->ifa_flags;
    if (!(flags & IFF_UP) || (flags & IFF_LOOPBACK) || !(flags & IFF_MULTICAST)) continue;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
    const address_v4 address(ntohl(sin->sin_addr.s_addr));
    const std::uint32_t value = address.to_uint();
    if (value == 0 || (value >> 16) == 0xA9FE) continue;  // 0.0.0.0, 169.254.0.0/16
    if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace lumora::net
