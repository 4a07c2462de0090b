// A WebSocket server on a loopback address for tests, plain or over TLS with a certificate the
// test made. Each accepted connection is handed to the test's handlers on the server's own
// thread; a connection can send whole or split messages, delay them, close with a code, drop the
// socket (after a close frame or without one), or stop reading (so pings go unanswered).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

// How a dropped socket ends for the peer: a FIN (EOF) or a reset.
enum class SocketEnd { kEof, kReset };

class FakeWsConnection {
 public:
  virtual ~FakeWsConnection() = default;
  // Thread-safe; frames go out in the order asked.
  virtual void Send(std::string text) = 0;
  virtual void SendBinary(std::string data) = 0;
  // One message in frames of the given sizes (the rest in a last frame).
  virtual void SendSplit(std::string text, std::vector<std::size_t> frame_sizes) = 0;
  virtual void SendAfter(std::chrono::milliseconds delay, std::string text) = 0;
  virtual void Close(std::uint16_t code) = 0;
  // Closes the socket without a close frame.
  virtual void Drop() = 0;
  // Sends a close frame and drops the socket at once, without waiting for the peer's answer,
  // as servers do when they turn a client away.
  virtual void CloseAndDrop(std::uint16_t code, std::string reason, SocketEnd end) = 0;
  // While paused nothing is read, so neither messages nor pings are answered.
  virtual void SetReading(bool reading) = 0;
  virtual std::uint64_t Id() const = 0;
  virtual std::uint64_t PingsSeen() const = 0;
};

class FakeWebSocketServer {
 public:
  struct Tls {
    std::string certificate_pem;
    std::string private_key_pem;
  };
  struct Handlers {
    std::function<void(const std::shared_ptr<FakeWsConnection>&)> opened;
    std::function<void(const std::shared_ptr<FakeWsConnection>&, const std::string& message)>
        message;
    std::function<void(const std::shared_ptr<FakeWsConnection>&)> closed;
  };

  // Listens on the address (127.0.0.x); port 0 picks a free one. Throws when it cannot bind.
  explicit FakeWebSocketServer(std::string address = "127.0.0.1", std::optional<Tls> tls = {},
                               std::uint16_t port = 0);
  ~FakeWebSocketServer();
  FakeWebSocketServer(const FakeWebSocketServer&) = delete;
  FakeWebSocketServer& operator=(const FakeWebSocketServer&) = delete;

  // Set before the first client connects.
  void SetHandlers(Handlers handlers);

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }
  bool Secure() const { return secure_; }
  // "ws://" or "wss://" + address + ":" + port + path.
  std::string Url(const std::string& path = "/") const;
  // The target of every upgrade request, in order.
  std::vector<std::string> UpgradeTargets() const;
  std::size_t ConnectionsAccepted() const;
  // Connections whose upgrade finished and that have not ended.
  std::vector<std::shared_ptr<FakeWsConnection>> OpenConnections() const;
  // Runs fn on the server's thread and waits for it.
  void RunOnServer(std::function<void()> fn);

 private:
  struct Impl;
  std::string address_;
  std::uint16_t port_ = 0;
  bool secure_ = false;
  std::shared_ptr<Impl> impl_;
};

}  // namespace lumora::testing
