// One open connection to the engine's agent service.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

#include "bridge/cancellation.h"

namespace lumora::bridge {

class IMcpChannel {
 public:
  virtual ~IMcpChannel() = default;

  // Completes when the whole message has been sent; throws when the connection fails.
  virtual boost::asio::awaitable<void> SendAsync(std::string message, CancelToken token) = 0;
  // The next whole message, or nothing once the connection is closed or broken.
  virtual boost::asio::awaitable<std::optional<std::string>> ReceiveAsync(CancelToken token) = 0;
  // Closes and releases the connection; a second call does nothing. Never throws.
  virtual boost::asio::awaitable<void> DisposeAsync() = 0;
};

}  // namespace lumora::bridge
