// A small HTTP/1.1 server on a loopback address for tests: one handler answers every request,
// every request is recorded, and a reply can be delayed, fail with any status or drop the
// connection without answering. Connections are kept alive as clients ask. Given a certificate it
// speaks HTTPS, and counts its handshakes and the resumed ones.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/http/test_certificate.h"

namespace lumora::testing {

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  FakeHeaders headers;
  std::string body;
  std::chrono::steady_clock::time_point received;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> Header(std::string_view name) const;
};

// The body of an open reply: the server writes what the test pushes, as it is pushed, until the
// test ends it (the connection closes) or drops it (closed at once, unsent text lost). Without
// pushes the connection stays silent.
class FakePushStream {
 public:
  void Push(std::string text);
  void End();
  void Drop();
  // Whether a connection is writing this stream now.
  bool Open() const;

  struct Take {
    std::string text;
    bool end = false;
    bool drop = false;
  };
  // For the server: what was pushed since the last call.
  Take TakePushed();
  void SetOpen(bool open);

 private:
  mutable std::mutex mu_;
  std::string pushed_;
  bool end_ = false;
  bool drop_ = false;
  bool open_ = false;
};

struct FakeReply {
  int status = 200;
  // The status line's reason phrase; none: the standard one for the status.
  std::optional<std::string> reason;
  std::string body;
  std::string content_type = "application/json";
  FakeHeaders headers;
  // Waited on the server before answering (or dropping); other connections go on meanwhile.
  std::chrono::milliseconds delay{0};
  // Close the connection instead of answering.
  bool drop = false;
  // An open reply: the head goes out at once, the body as the stream is pushed, and the
  // connection ends with it.
  std::shared_ptr<FakePushStream> stream;

  static FakeReply Json(std::string body) { return FakeReply{.body = std::move(body)}; }
  static FakeReply Status(int status) { return FakeReply{.status = status}; }
  static FakeReply Drop() { return FakeReply{.drop = true}; }
};

class FakeHttpServer {
 public:
  // Called on the server's thread for every request, after it was recorded.
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  // Listens on the address (a 127.0.0.x text or "::1"); port 0 picks a free one. Throws when
  // the address cannot be bound.
  explicit FakeHttpServer(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  // HTTPS with that certificate.
  FakeHttpServer(const std::string& address, std::uint16_t port, const TestCertificate& tls);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  void SetHandler(Handler handler);
  // Connections accepted from now on present this certificate (HTTPS servers only).
  void SetCertificate(const TestCertificate& tls);

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }
  // "http://" (or "https://") + address + ":" + port, IPv6 in brackets.
  std::string BaseUrl() const;

  std::vector<RecordedRequest> Requests() const;
  std::size_t RequestCount() const;
  void ClearRequests();
  // Waits in real time until at least `count` requests were recorded; false when the time ran out.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  std::size_t ConnectionsAccepted() const;
  // TLS handshakes completed, and how many of them resumed an earlier session.
  std::size_t TlsHandshakes() const;
  std::size_t ResumedTlsHandshakes() const;
  // CPU time the server's own thread has used, so benchmarks can leave the fake out of their
  // figures.
  std::chrono::nanoseconds ServerCpuTime() const;

 private:
  struct Impl;
  void Listen(std::uint16_t port);

  std::string address_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
  std::shared_ptr<Impl> impl_;
};

}  // namespace lumora::testing
