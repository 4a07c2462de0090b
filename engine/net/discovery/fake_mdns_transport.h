// An in-memory mDNS transport for tests: records what is sent, delivers packets on demand, and
// can be told to fail its start or its sends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/net/discovery/mdns_transport.h"

namespace lumora::net {

class FakeMdnsTransport final : public IMdnsTransport {
 public:
  using Bytes = std::vector<std::uint8_t>;

  std::unique_ptr<Handle> Start(PacketCallback on_packet) override {
    std::lock_guard lock(state_->mu);
    if (state_->failing_starts > 0) {
      --state_->failing_starts;
      throw std::runtime_error("no sockets");
    }
    ++state_->starts;
    const std::uint64_t run = ++state_->run;
    state_->callback = std::move(on_packet);
    return std::make_unique<FakeHandle>(state_, run);
  }

  void Send(std::span<const std::uint8_t> packet) override {
    std::function<void(const Bytes&)> responder;
    {
      std::lock_guard lock(state_->mu);
      if (state_->failing_sends) throw std::runtime_error("send failed");
      if (!state_->callback) return;  // stopped: nothing goes out
      state_->sent.emplace_back(packet.begin(), packet.end());
      responder = state_->responder;
    }
    if (responder) responder(Bytes(packet.begin(), packet.end()));
  }

  // Hands a packet to the running listener, as a receive loop would; false while stopped.
  bool Deliver(const Bytes& packet) {
    PacketCallback callback;
    {
      std::lock_guard lock(state_->mu);
      callback = state_->callback;
    }
    if (!callback) return false;
    callback(packet);
    return true;
  }

  void FailNextStarts(int n) {
    std::lock_guard lock(state_->mu);
    state_->failing_starts = n;
  }
  void FailSends(bool fail) {
    std::lock_guard lock(state_->mu);
    state_->failing_sends = fail;
  }
  // Called (outside the lock) with every packet sent while running.
  void OnSend(std::function<void(const Bytes&)> responder) {
    std::lock_guard lock(state_->mu);
    state_->responder = std::move(responder);
  }

  int Starts() const {
    std::lock_guard lock(state_->mu);
    return state_->starts;
  }
  int Stops() const {
    std::lock_guard lock(state_->mu);
    return state_->stops;
  }
  bool Running() const {
    std::lock_guard lock(state_->mu);
    return static_cast<bool>(state_->callback);
  }
  std::vector<Bytes> Sent() const {
    std::lock_guard lock(state_->mu);
    return state_->sent;
  }

 private:
  struct State {
    mutable std::mutex mu;
    int failing_starts = 0;
    bool failing_sends = false;
    int starts = 0;
    int stops = 0;
    std::uint64_t run = 0;
    PacketCallback callback;
    std::function<void(const Bytes&)> responder;
    std::vector<Bytes> sent;
  };

  class FakeHandle final : public Handle {
   public:
    FakeHandle(std::shared_ptr<State> s, std::uint64_t run) : state_(std::move(s)), run_(run) {}
    ~FakeHandle() override { Dispose(); }
    void Dispose() override {
      std::lock_guard lock(state_->mu);
      if (disposed_) return;
      disposed_ = true;
      ++state_->stops;
      if (state_->run == run_) state_->callback = nullptr;
    }

   private:
    std::shared_ptr<State> state_;
    std::uint64_t run_;
    bool disposed_ = false;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lumora::net
