#include "engine/lights/razer/razer_light_connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "engine/base/runtime/spawn.h"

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
  std::shared_ptr<TcpRazerLightConnection> link(
      new TcpRazerLightConnection(core::Executor(asio::make_strand(ex))));
  std::exception_ptr failure;
  try {
    co_await core::Spawn(link->strand_,
                         link->OpenOnStrand(tcp::endpoint(address, port), clock, limit, token),
                         asio::use_awaitable);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await link->DisposeAsync();
    std::rethrow_exception(failure);
  }
  co_return link;
}

lights::kit::StrandCancel TcpRazerLightConnection::CancelSocketOn(
    const core::CancellationToken& token) {
  return lights::kit::CancelSocketOn(token, strand_, weak_from_this(), socket_);
}

core::Task<void> TcpRazerLightConnection::OpenOnStrand(tcp::endpoint where, core::IClock& clock,
                                                       core::Duration limit,
                                                       core::CancellationToken token) {
  boost::system::error_code ec;
  socket_.open(where.protocol(), ec);
  if (!ec) socket_.set_option(tcp::no_delay(true), ec);
  if (ec) throw boost::system::system_error(ec);
  token.ThrowIfCancellationRequested();
  const core::CancellationSource dial = core::CancellationSource::Linked({token});
  dial.CancelAfter(clock, limit);
  auto cancel = CancelSocketOn(dial.Token());
  const auto result = co_await socket_.async_connect(where, kTuple);
  cancel.Reset();
  if (const boost::system::error_code failed = std::get<0>(result)) {
    if (token.IsCancellationRequested()) throw core::OperationCanceled();
    if (dial.IsCancellationRequested()) {
      throw boost::system::system_error(asio::error::timed_out);
    }
    throw boost::system::system_error(failed);
  }
}

core::Task<std::size_t> TcpRazerLightConnection::ReadSomeAsync(std::span<std::uint8_t> buffer,
                                                               core::CancellationToken token) {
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
  if (ec == asio::error::eof) co_return 0;
  if (ec) {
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
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  co_return;
}

core::Task<void> TcpRazerLightConnection::DisposeAsync() {
  if (disposed_.exchange(true)) co_return;
  co_await core::Spawn(strand_, CloseOnStrand(), asio::use_awaitable);
}

}  // namespace lumora::razer
