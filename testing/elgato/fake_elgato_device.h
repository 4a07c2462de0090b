// What a fake Elgato network light answers, apart from how requests reach it: its state and
// accessory information, and the switches that make it answer slowly, with an error status,
// with a body of its choosing, by dropping the connection, or as a light still on its own
// set-up network. FakeElgatoLight serves it on a loopback address; MemoryElgatoLights hands it
// to a driver's HTTP client without a socket.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/http/fake_http_server.h"

namespace lumora::testing {

class FakeElgatoDevice {
 public:
  struct State {
    int on = 0;
    int brightness = 20;
    int temperature = 200;  // mired
  };
  struct Info {
    std::string product_name = "Elgato Key Light Air";
    std::string display_name = "Desk Left";
    std::string serial_number = "CW00A1B2C3D4";
    std::string firmware_version = "1.0.3";
    int firmware_build_number = 200;
    std::optional<int> hardware_board_type = 200;
    std::optional<std::string> ssid = std::string("HomeNet");
    std::optional<int> rssi = -48;
    std::optional<int> maximum_brightness;  // "power-info" only when set
    std::string features_json = R"(["lights"])";
  };

  virtual ~FakeElgatoDevice() = default;

  State GetState() const;
  void SetState(State state);
  Info GetInfo() const;
  void SetInfo(Info info);
  // Sets the Wi-Fi network name to the set-up form: product name, a blank and hex digits.
  void EnterSetupMode(const std::string& code = "4F2A");
  // Heads reported by GET lights (all show the same state); 0 reports an empty list.
  void SetNumberOfLights(int count);

  // Switches. A path is "lights" or "accessory-info"; an empty path means every path.
  void SetDelay(std::chrono::milliseconds delay);
  void SetStatus(const std::string& path, std::optional<int> status);
  void SetBody(const std::string& path, std::optional<std::string> body);
  void SetDropConnections(const std::string& path, bool drop);

  // Every request that reached the device, in order.
  virtual std::vector<RecordedRequest> Requests() const = 0;
  std::vector<RecordedRequest> Puts() const;
  std::size_t GetCount(const std::string& path) const;

  // The device's answer to one request; a PUT of the lights changes its state.
  FakeReply Handle(const RecordedRequest& request);

 private:
  std::string LightsJson() const;  // under mu_
  std::string InfoJson() const;    // under mu_

  mutable std::mutex mu_;
  State state_;
  Info info_;
  int lights_ = 1;
  std::chrono::milliseconds delay_{0};
  std::map<std::string, int> status_;
  std::map<std::string, std::string> body_;
  std::map<std::string, bool> drop_;
};

}  // namespace lumora::testing
