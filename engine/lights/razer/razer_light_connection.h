// The byte stream to one Key Light Chroma, and its one real form: a TCP connection with Nagle
// off, so that small command frames leave at once. Every socket operation runs on the link's
// strand; a cancellation reaches the socket through that strand too.
#pragma once

#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/kit/strand_cancel.h"

namespace lumora::razer {

class IRazerLightConnection {
 public:
  virtual ~IRazerLightConnection() = default;
  // Up to `buffer.size()` bytes; 0 when the light closed the stream. Cancellation is
  // OperationCanceled.
  virtual core::Task<std::size_t> ReadSomeAsync(std::span<std::uint8_t> buffer,
                                                core::CancellationToken token) = 0;
  virtual core::Task<void> WriteAsync(std::span<const std::uint8_t> bytes,
                                      core::CancellationToken token) = 0;
  virtual core::Task<void> DisposeAsync() = 0;
};

class TcpRazerLightConnection final : public IRazerLightConnection,
                                      public std::enable_shared_from_this<TcpRazerLightConnection> {
 public:
  static constexpr std::uint16_t kPort = 10003;
  static constexpr core::Duration kConnectTimeout = std::chrono::seconds(5);

  // A connected link. Running out of time is a socket error of the timed-out kind; the caller's
  // own cancellation is OperationCanceled. Any failure closes the socket.
  static core::Task<std::shared_ptr<TcpRazerLightConnection>> ConnectAsync(
      boost::asio::ip::address address, std::uint16_t port, core::IClock& clock,
      core::CancellationToken token, core::Duration limit = kConnectTimeout);

  ~TcpRazerLightConnection() override;

  core::Task<std::size_t> ReadSomeAsync(std::span<std::uint8_t> buffer,
                                        core::CancellationToken token) override;
  core::Task<void> WriteAsync(std::span<const std::uint8_t> bytes,
                              core::CancellationToken token) override;
  core::Task<void> DisposeAsync() override;

 private:
  explicit TcpRazerLightConnection(core::Executor strand);

  lights::kit::StrandCancel CancelSocketOn(const core::CancellationToken& token);

  core::Task<std::size_t> ReadOnStrand(std::span<std::uint8_t> buffer,
                                       core::CancellationToken token);
  core::Task<void> WriteOnStrand(std::span<const std::uint8_t> bytes,
                                 core::CancellationToken token);
  core::Task<void> CloseOnStrand();

  core::Executor strand_;
  boost::asio::ip::tcp::socket socket_;
  std::atomic<bool> disposed_{false};
};

}  // namespace lumora::razer
