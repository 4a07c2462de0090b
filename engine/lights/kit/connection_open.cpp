/*
 * Opens and connects a TCP socket under one linked cancellation source that fires on the caller's
 * token or the time limit, then works out from the two which of them ended a failed dial.
 */
#include "engine/lights/kit/connection_open.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "engine/lights/kit/strand_cancel.h"

namespace lumora::lights::kit {

namespace asio = boost::asio;
using asio::ip::tcp;

core::Task<void> DialTcpAsync(tcp::socket& socket, tcp::endpoint where, core::IClock& clock,
                              core::Duration limit, core::CancellationToken token,
                              core::Executor strand, std::weak_ptr<const void> owner) {
  boost::system::error_code ec;
  socket.open(where.protocol(), ec);
  if (!ec) socket.set_option(tcp::no_delay(true), ec);
  if (ec) throw boost::system::system_error(ec);
  token.ThrowIfCancellationRequested();
  const core::CancellationSource dial = core::CancellationSource::Linked({token});
  dial.CancelAfter(clock, limit);
  StrandCancel cancel = CancelSocketOn(dial.Token(), strand, std::move(owner), socket);
  const auto result = co_await socket.async_connect(where, asio::as_tuple(asio::use_awaitable));
  cancel.Reset();
  if (const boost::system::error_code failed = std::get<0>(result)) {
    // The caller's token is checked first: dial is linked to it, so a caller's cancellation would
    // otherwise be reported as a timeout. A connect that succeeded skips these checks and stands.
    if (token.IsCancellationRequested()) throw core::OperationCanceled();
    if (dial.IsCancellationRequested()) throw boost::system::system_error(asio::error::timed_out);
    throw boost::system::system_error(failed);
  }
}

}  // namespace lumora::lights::kit
