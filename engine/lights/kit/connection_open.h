// Opening a maker's connection: the opening steps run on the new connection, which is disposed
// before any failure (a cancellation too) goes on, so a half-open one never leaks its loops; and
// the TCP dial of a socket on its strand (Razer, Tuya).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <exception>
#include <memory>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::lights::kit {

// Answers `connection` once `open` ended; `open` is the connection's own opening steps.
template <class Connection>
core::Task<std::shared_ptr<Connection>> OpenOrDisposeAsync(std::shared_ptr<Connection> connection,
                                                           core::Task<void> open) {
  std::exception_ptr failure;
  try {
    co_await std::move(open);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await connection->DisposeAsync();
    std::rethrow_exception(failure);
  }
  co_return connection;
}

// Opens `socket` without the small-packet delay and connects it to `where` within `limit`, run on
// the socket's strand; `owner` holds the socket. The caller's cancellation ends it as
// core::OperationCanceled, the limit as a timed_out system error, a refusal as its own error.
core::Task<void> DialTcpAsync(boost::asio::ip::tcp::socket& socket,
                              boost::asio::ip::tcp::endpoint where, core::IClock& clock,
                              core::Duration limit, core::CancellationToken token,
                              core::Executor strand, std::weak_ptr<const void> owner);

}  // namespace lumora::lights::kit
