#include "engine/lights/tuya/udp_tuya_discovery.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <map>
#include <mutex>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/log/trace.h"
#include "engine/lights/kit/strand_cancel.h"
#include "engine/lights/tuya/tuya_broadcast.h"
#include "engine/lights/tuya/tuya_crypto.h"
#include "engine/lights/tuya/tuya_deadline.h"

namespace lumora::tuya {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kDatagram = 8192;

}  // namespace

struct UdpTuyaDiscovery::Found {
  std::mutex mu;
  std::vector<std::string> order;
  std::map<std::string, TuyaDiscoveredDevice> devices;

  void Hear(ByteView datagram, const asio::ip::address& sender) {
    const std::optional<std::string> text = TuyaBroadcast::Decrypt(datagram);
    if (!text) return;
    std::optional<TuyaDiscoveredDevice> device = TuyaBroadcast::Parse(*text, sender);
    if (!device) return;
    std::lock_guard lock(mu);
    if (!devices.contains(device->DevId)) order.push_back(device->DevId);
    devices.insert_or_assign(device->DevId, std::move(*device));
  }
};

UdpTuyaDiscovery::UdpTuyaDiscovery(core::IClock& clock, Interfaces interfaces)
    : clock_(clock),
      interfaces_(interfaces ? std::move(interfaces) : Interfaces(&TuyaNetwork::LocalInterfaces)) {}

std::shared_ptr<udp::socket> UdpTuyaDiscovery::Bind(const core::Executor& strand,
                                                    std::uint16_t port) {
  auto socket = std::make_shared<udp::socket>(strand);
  boost::system::error_code ec;
  socket->open(udp::v4(), ec);
  if (!ec) socket->set_option(asio::socket_base::broadcast(true), ec);
  if (!ec) socket->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) socket->bind(udp::endpoint(asio::ip::address_v4::any(), port), ec);
  if (ec) {
    core::Trace::WriteLine("[Tuya] cannot listen on UDP " + std::to_string(port) + ": " +
                           ec.message());
    boost::system::error_code ignored;
    socket->close(ignored);
    return nullptr;
  }
  return socket;
}

core::Task<void> UdpTuyaDiscovery::ListenAsync(std::shared_ptr<udp::socket> socket,
                                               std::shared_ptr<Found> found,
                                               core::CancellationToken token) {
  std::vector<std::uint8_t> buffer(kDatagram);
  udp::endpoint from;
  // The socket is its own owner: a cancel that comes after it is gone does nothing.
  auto cancel = lights::kit::CancelSocketOn(token, socket->get_executor(), socket, *socket);
  while (!token.IsCancellationRequested()) {
    const auto result = co_await socket->async_receive_from(asio::buffer(buffer), from, kTuple);
    if (std::get<0>(result)) break;
    found->Hear(ByteView(buffer.data(), std::get<1>(result)), from.address());
  }
  // Datagrams that arrived within the window but were not read yet still count.
  boost::system::error_code ec;
  socket->non_blocking(true, ec);
  while (!ec) {
    const std::size_t n = socket->receive_from(asio::buffer(buffer), from, 0, ec);
    if (!ec) found->Hear(ByteView(buffer.data(), n), from.address());
  }
  socket->close(ec);
}

core::Task<void> UdpTuyaDiscovery::RequestLoopAsync(core::IClock& clock, Interfaces interfaces,
                                                    core::CancellationToken token) {
  const core::Executor ex = co_await asio::this_coro::executor;
  udp::socket socket(ex);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  if (!ec) socket.set_option(asio::socket_base::broadcast(true), ec);
  if (ec) co_return;
  for (;;) {
    bool sent = false;
    bool failed = false;
    for (const TuyaInterface& i : interfaces()) {
      std::array<std::uint8_t, 12> nonce{};
      TuyaCrypto::SystemRandom(nonce);
      const Bytes request = TuyaBroadcast::Request(i.Address, nonce);
      socket.send_to(asio::buffer(request), udp::endpoint(i.Broadcast, kRequestPort), 0, ec);
      if (ec) {
        core::Trace::WriteLine("[Tuya] cannot send the discovery request to " +
                               i.Broadcast.to_string() + ": " + ec.message());
        failed = true;
      } else {
        sent = true;
      }
    }
    if (failed && !sent) break;
    if (!co_await core::TryDelay(clock, kRequestInterval, token)) break;
  }
  socket.close(ec);
}

core::Task<std::vector<TuyaDiscoveredDevice>> UdpTuyaDiscovery::DiscoverAsync(
    core::Duration duration, core::CancellationToken token) {
  const core::Executor ex = co_await asio::this_coro::executor;
  auto found = std::make_shared<Found>();
  TuyaDeadline window(clock_, duration, token);
  core::TaskScope scope(ex);
  for (std::uint16_t port : kPorts) {
    const core::Executor strand(asio::make_strand(ex));
    if (std::shared_ptr<udp::socket> socket = Bind(strand, port)) {
      scope.Start(strand, ListenAsync(socket, found, window.Token()), "Tuya UDP listener");
    }
  }
  scope.Start(RequestLoopAsync(clock_, interfaces_, window.Token()), "Tuya discovery requests");

  core::Completion<> ended;
  {
    auto reg = window.Token().Register([ended] { ended.TrySetResult(); });
    co_await ended.Wait();
  }
  co_await scope.DisposeAsync();
  token.ThrowIfCancellationRequested();

  std::vector<TuyaDiscoveredDevice> out;
  std::lock_guard lock(found->mu);
  for (const std::string& id : found->order) out.push_back(found->devices.at(id));
  co_return out;
}

}  // namespace lumora::tuya
