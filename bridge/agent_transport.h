// The agent connection as the program sees it: lines of text in, whole messages out.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

#include "bridge/cancellation.h"
#include "bridge/line_reader.h"

namespace lumora::bridge {

class IAgentTransport {
 public:
  virtual ~IAgentTransport() = default;

  // The next message line, or nothing at end of input.
  virtual boost::asio::awaitable<std::optional<AgentLine>> ReadAsync(CancelToken token) = 0;
  // Completes once the message and its line end have been written and flushed.
  virtual boost::asio::awaitable<void> WriteAsync(std::string message, CancelToken token) = 0;
  virtual boost::asio::awaitable<void> DisposeAsync() = 0;
};

}  // namespace lumora::bridge
