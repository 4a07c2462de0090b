// Wraps an agent transport so that writes from many tasks go out one whole line at a time.
#pragma once

#include <memory>

#include "bridge/agent_transport.h"
#include "bridge/async_gate.h"

namespace lumora::bridge {

class SerialWriteTransport final : public IAgentTransport {
 public:
  SerialWriteTransport(std::unique_ptr<IAgentTransport> inner,
                       boost::asio::any_io_executor executor)
      : inner_(std::move(inner)), gate_(std::move(executor)) {}

  // Reading is not gated: only the read loop reads.
  boost::asio::awaitable<std::optional<AgentLine>> ReadAsync(CancelToken token) override {
    return inner_->ReadAsync(std::move(token));
  }
  boost::asio::awaitable<void> WriteAsync(std::string message, CancelToken token) override {
    auto lease = co_await gate_.Acquire(token);
    co_await inner_->WriteAsync(std::move(message), std::move(token));
  }
  boost::asio::awaitable<void> DisposeAsync() override { return inner_->DisposeAsync(); }

 private:
  std::unique_ptr<IAgentTransport> inner_;
  AsyncGate gate_;
};

}  // namespace lumora::bridge
