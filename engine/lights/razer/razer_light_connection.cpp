/*
 * Dials, reads, writes and closes one TCP link. Each operation awaits a coroutine spawned on the
 * link's own strand, so the caller may sit on another executor. Read and write share one shape:
 * look at the token, tie it to the socket, await with the error as a value, untie, then turn the
 * error into a result or an exception.
 */
#include "engine/lights/razer/razer_light_connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "engine/base/runtime/spawn.h"
#include "engine/lights/kit/connection_open.h"

namespace lumora::razer {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
}  // namespace

TcpRazerLightConnection::TcpRazerLightConnection(core::Executor strand)
    : strand_(strand), socket_(strand) {}

TcpRazerLightConnection::~TcpRazerLightConnection() = default;

core::Task<std::shared_ptr<TcpRazerLightConnection>> TcpRazerLightConnection::ConnectAsync(
    asio::ip::address address, std::uint16_t port, core::IClock& clock,
    core::CancellationToken token, core::Duration limit) {
  const core::Executor ex = co_await asio::this_coro::executor;
  // The private constructor rules out make_shared. A shared_ptr must own the link before any read
  // or write, since CancelSocketOn relies on weak_from_this.
  std::shared_ptr<TcpRazerLightConnection> link(
      new TcpRazerLightConnection(core::Executor(asio::make_strand(ex))));
  const core::Executor strand = link->strand_;
  co_return co_await lights::kit::OpenOrDisposeAsync(
      link, core::Spawn(strand,
                        lights::kit::DialTcpAsync(link->socket_, tcp::endpoint(address, port),
                                                  clock, limit, token, strand, link),
                        asio::use_awaitable));
}

lights::kit::StrandCancel TcpRazerLightConnection::CancelSocketOn(
    const core::CancellationToken& token) {
  return lights::kit::CancelSocketOn(token, strand_, weak_from_this(), socket_);
}

core::Task<std::size_t> TcpRazerLightConnection::ReadSomeAsync(std::span<std::uint8_t> buffer,
                                                               core::CancellationToken token) {
  // The span refers to the caller's memory, which must stay valid until this task has finished.
  co_return co_await core::Spawn(strand_, ReadOnStrand(buffer, std::move(token)),
                                 asio::use_awaitable);
}

core::Task<std::size_t> TcpRazerLightConnection::ReadOnStrand(std::span<std::uint8_t> buffer,
                                                              core::CancellationToken token) {
  // A cancellation that came while no read was pending cancelled nothing: look before reading.
  token.ThrowIfCancellationRequested();
  auto cancel = CancelSocketOn(token);
  const auto result =
      co_await socket_.async_read_some(asio::buffer(buffer.data(), buffer.size()), kTuple);
  cancel.Reset();
  const boost::system::error_code ec = std::get<0>(result);
  // Tested before the token, so a close by the light gives 0 even after a cancellation. An empty
  // buffer would also give 0 and look like a close.
  if (ec == asio::error::eof) co_return 0;
  if (ec) {
    // An aborted operation looks alike whoever aborted it; the token tells the caller's
    // cancellation from a close by DisposeAsync, which surfaces as a system_error.
    if (token.IsCancellationRequested()) throw core::OperationCanceled();
    throw boost::system::system_error(ec);
  }
  co_return std::get<1>(result);
}

core::Task<void> TcpRazerLightConnection::WriteAsync(std::span<const std::uint8_t> bytes,
                                                     core::CancellationToken token) {
  co_await core::Spawn(strand_, WriteOnStrand(bytes, std::move(token)), asio::use_awaitable);
}

core::Task<void> TcpRazerLightConnection::WriteOnStrand(std::span<const std::uint8_t> bytes,
                                                        core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  auto cancel = CancelSocketOn(token);
  // Sends the whole span in as many pieces as it takes, so a cancelled write may have sent part of
  // a frame. The strand does not keep overlapping writes apart; a second must wait for the first.
  const auto result =
      co_await asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), kTuple);
  cancel.Reset();
  if (const boost::system::error_code ec = std::get<0>(result)) {
    if (token.IsCancellationRequested()) throw core::OperationCanceled();
    throw boost::system::system_error(ec);
  }
}

core::Task<void> TcpRazerLightConnection::CloseOnStrand() {
  boost::system::error_code ec;
  // Errors are dropped: shutdown fails on a socket that is not connected, and the close must
  // follow regardless.
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  co_return;
}

core::Task<void> TcpRazerLightConnection::DisposeAsync() {
  // The first call closes; a later one returns at once, perhaps before the socket is closed.
  if (disposed_.exchange(true)) co_return;
  co_await core::Spawn(strand_, CloseOnStrand(), asio::use_awaitable);
}

}  // namespace lumora::razer
