// A fake WLED device: answers GET /json/si and POST /json/state on a loopback address as the
// firmware does (a POST is applied to its state), records every request, and can be switched to
// answer slowly, with an error status, with a body of its choosing (a mistyped member, the
// literal null), by dropping the connection, without a MAC or with another device's MAC.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/http/fake_http_server.h"

namespace lumora::testing {

class FakeWledDevice {
 public:
  struct Segment {
    int id = 0;
    std::optional<bool> selected;
    std::vector<int> colour{255, 160, 80, 0};  // the primary colour, r, g, b, w
    std::optional<int> cct;
  };
  struct State {
    bool on = true;
    int bri = 128;
    int mainseg = 0;
    std::vector<Segment> segments{Segment{}};
  };
  struct Info {
    std::optional<std::string> mac = std::string("aabbccddeeff");
    std::string name = "Desk Strip";
    std::string ver = "0.14.4";
    std::string arch = "esp32";
    std::string brand = "WLED";
    std::string product = "FOSS";
    int led_count = 30;
    std::optional<int> lc = 1;  // RGB
  };

  explicit FakeWledDevice(const std::string& address = "127.0.0.1", std::uint16_t port = 0);

  const std::string& Address() const { return server_.Address(); }
  std::uint16_t Port() const { return server_.Port(); }

  State GetState() const;
  void SetState(State state);
  Info GetInfo() const;
  void SetInfo(Info info);

  // Switches, for every request.
  void SetDelay(std::chrono::milliseconds delay);
  void SetStatus(std::optional<int> status);
  // The body of GET /json/si as given (a mistyped member, "null"); none answers the state.
  void SetSiBody(std::optional<std::string> body);
  void SetDropConnections(bool drop);

  std::vector<RecordedRequest> Requests() const { return server_.Requests(); }
  std::vector<RecordedRequest> Posts() const;
  std::size_t ReadCount() const;  // GET /json/si answered or not
  bool WaitForPosts(std::size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests() { server_.ClearRequests(); }
  FakeHttpServer& Server() { return server_; }

  // Whether this process may listen on port 80, where WLED devices are found: tests that need it
  // skip without it (no root, no CAP_NET_BIND_SERVICE).
  static bool CanListenOnPort80();

  // The reply of GET /json/si for that state and info.
  static std::string SiJson(const State& state, const Info& info);

 private:
  FakeReply Handle(const RecordedRequest& request);
  void Apply(const std::string& body);  // under mu_

  mutable std::mutex mu_;
  State state_;
  Info info_;
  std::chrono::milliseconds delay_{0};
  std::optional<int> status_;
  std::optional<std::string> si_body_;
  bool drop_ = false;
  FakeHttpServer server_;  // last: its thread stops before the state goes
};

}  // namespace lumora::testing
