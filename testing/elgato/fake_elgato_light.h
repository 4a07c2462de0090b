// A fake Elgato network light: answers GET/PUT /elgato/lights, GET /elgato/accessory-info and the
// set-up PUT /elgato/wifi-info on a loopback address as the device does (FakeElgatoDevice's
// answers and switches), and records every request.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/elgato/fake_elgato_device.h"
#include "testing/http/fake_http_server.h"

namespace lumora::testing {

class FakeElgatoLight final : public FakeElgatoDevice {
 public:
  explicit FakeElgatoLight(const std::string& address = "127.0.0.1", std::uint16_t port = 0);

  const std::string& Address() const { return server_.Address(); }
  std::uint16_t Port() const { return server_.Port(); }
  // "http://address:port/elgato/"
  std::string BaseUri() const { return server_.BaseUrl() + "/elgato/"; }

  std::vector<RecordedRequest> Requests() const override { return server_.Requests(); }
  bool WaitForPuts(std::size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests() { server_.ClearRequests(); }
  FakeHttpServer& Server() { return server_; }

 private:
  FakeHttpServer server_;  // last: its thread stops before the state goes
};

}  // namespace lumora::testing
