// Wraps an agent transport so that writes from many tasks go out one whole line at a time.
#pragma once

#include <memory>

#include "bridge/agent_transport.h"
#include "engine/base/runtime/async_gate.h"

namespace lumora::bridge {

class SerialWriteTransport final : public IAgentTransport {
 public:
  explicit SerialWriteTransport(std::unique_ptr<IAgentTransport> inner)
      : inner_(std::move(inner)) {}

  // Reading is not gated: only the read loop reads.
  core::Task<std::optional<AgentLine>> ReadAsync(core::CancellationToken token) override {
    return inner_->ReadAsync(std::move(token));
  }
  core::Task<void> WriteAsync(std::string message, core::CancellationToken token) override {
    auto lease = co_await gate_.AcquireAsync(token);
    co_await inner_->WriteAsync(std::move(message), std::move(token));
  }
  core::Task<void> DisposeAsync() override { return inner_->DisposeAsync(); }

 private:
  std::unique_ptr<IAgentTransport> inner_;
  core::AsyncGate gate_;
};

}  // namespace lumora::bridge
