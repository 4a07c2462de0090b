// Elgato network lights without sockets, for provider tests on the test executor: an HTTP client
// that hands each request to the fake device at the request's address and port, answers after
// the device's delay on the virtual clock, and fails as a refused or dropped connection does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/delay.h"
#include "engine/net/http/i_http_client.h"
#include "testing/elgato/fake_elgato_device.h"

namespace lumora::testing {

class MemoryElgatoLight final : public FakeElgatoDevice {
 public:
  MemoryElgatoLight(std::string address, std::uint16_t port)
      : address_(std::move(address)), port_(port) {}

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }

  std::vector<RecordedRequest> Requests() const override {
    std::lock_guard lock(mu_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard lock(mu_);
    requests_.clear();
  }
  void Record(RecordedRequest request) {
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(request));
  }

 private:
  const std::string address_;
  const std::uint16_t port_;
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
};

class MemoryElgatoLights final : public http::IHttpClient {
 public:
  static constexpr std::uint16_t kPort = 9123;

  // Requests are stamped with the clock's time, and the devices' delays run on it.
  explicit MemoryElgatoLights(core::IClock& clock) : clock_(clock) {}

  // A light at that address; it lives as long as this client.
  MemoryElgatoLight& Add(const std::string& address, std::uint16_t port = kPort) {
    std::lock_guard lock(mu_);
    auto& slot = lights_[address + ":" + std::to_string(port)];
    slot = std::make_unique<MemoryElgatoLight>(address, port);
    return *slot;
  }

  core::Task<http::HttpResponse> SendAsync(http::HttpRequest request,
                                           core::CancellationToken token = {}) override {
    // "http://address:port/target"
    const std::string::size_type host = request.url.find("://") + 3;
    const std::string::size_type path = request.url.find('/', host);
    const std::string authority = request.url.substr(host, path - host);
    MemoryElgatoLight* light = nullptr;
    {
      std::lock_guard lock(mu_);
      if (auto it = lights_.find(authority); it != lights_.end()) light = it->second.get();
    }
    if (light == nullptr) throw http::HttpError("Couldn't connect to server", 7);
    RecordedRequest recorded{.method = request.method,
                             .target = request.url.substr(path),
                             .headers = request.headers,
                             .body = request.body,
                             .received = clock_.Now()};
    light->Record(recorded);
    const FakeReply reply = light->Handle(recorded);
    if (reply.delay.count() > 0) co_await core::Delay(clock_, reply.delay, token);
    if (reply.drop) throw http::HttpError("Server returned nothing (no headers, no data)", 52);
    co_return http::HttpResponse{.status = reply.status,
                                 .headers = {{"Content-Type", reply.content_type}},
                                 .body = reply.body,
                                 .url = request.url};
  }

 private:
  core::IClock& clock_;
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<MemoryElgatoLight>> lights_;
};

}  // namespace lumora::testing
