// Fake Elgato USB lights (Key Light Air MK.2) behind the HID device-list interface: 512-byte
// reports carrying the status command, GET/PUT "lights" and GET "accessory-info", answered with
// the light's status codes. A light can be told to send notifications before a reply, to answer
// with a given status, with a malformed report or not at all, and can be unplugged. Reads block
// as a hidraw node's do, until a report comes, the time runs out, or the connection is closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::testing {

class FakeElgatoUsbLight {
 public:
  enum class Layout { AirMk2, SixtyFourByte };
  struct State {
    int on = 0;
    int brightness = 20;
    int temperature = 200;  // mired
  };
  struct Info {
    std::string product_name = "Elgato Key Light Air MK.2";
    std::string display_name;
    std::string serial_number = "BW00A1B2C3";
    int hardware_board_type = 214;
    int firmware_build_number = 218;
    std::optional<int> maximum_brightness;  // "power-info" only when set
  };
  // What the light does with the next text requests; statuses are the light's own (0 to 8).
  struct Script {
    int notifications_before_reply = 0;
    std::optional<std::uint8_t> status;             // every text request
    std::optional<std::uint8_t> lights_get_status;  // GET lights only
    int failing_lights_gets = 0;                    // this many GET lights answer status 6
    std::uint8_t status_command_status = 0;
    bool silent = false;     // no reply at all (the status command is still answered)
    bool malformed = false;  // a reply report with a wrong report id
    bool empty_light_list = false;
    bool invalid_utf8 = false;  // a reply body that is not UTF-8
  };
  struct Message {
    std::uint8_t type = 0;
    std::string text;  // the payload as received
  };

  // One message's reports as the light sends them (type is the status byte).
  static std::vector<std::vector<std::uint8_t>> Frame(std::uint8_t status, const std::string& body);
  static std::vector<std::uint8_t> Descriptor(Layout layout);

  State GetState() const;
  void SetState(State state);
  Info GetInfo() const;
  void SetInfo(Info info);
  Script GetScript() const;
  void SetScript(Script script);

  // Every message received, the status commands included, in order.
  std::vector<Message> Messages() const;
  std::vector<Message> TextRequests() const;
  void ClearMessages();

  // The reports sent for one written report; under the light's own lock.
  std::vector<std::vector<std::uint8_t>> Receive(std::span<const std::uint8_t> report);

 private:
  std::vector<std::vector<std::uint8_t>> Answer(std::uint8_t type, const std::string& text);
  std::string LightsJson() const;
  std::string InfoJson() const;

  mutable std::mutex mu_;
  State state_;
  Info info_;
  Script script_;
  std::vector<Message> messages_;
  std::vector<std::uint8_t> incoming_;
};

class FakeElgatoUsbDevices final : public hid::IHidDeviceList {
 public:
  FakeElgatoUsbDevices() = default;
  ~FakeElgatoUsbDevices() override;

  // Plugs a light in at `path` (replacing one there). `serial` is the USB serial number.
  std::shared_ptr<FakeElgatoUsbLight> Plug(
      const std::string& path, std::optional<std::string> serial,
      FakeElgatoUsbLight::Layout layout = FakeElgatoUsbLight::Layout::AirMk2);
  // Its open connections fail from now on, as an unplugged hidraw node's do.
  bool Unplug(const std::string& path);
  // Every listing fails with HidIoError while set.
  void FailListings(bool fail);

  std::vector<hid::HidDeviceInfo> Enumerate() override;
  std::unique_ptr<hid::IHidConnection> Open(const std::string& path) override;
  core::Event<>& Changed() override { return changed_; }

  std::size_t OpensAt(const std::string& path) const;
  std::size_t OpenConnections() const;

 private:
  class Connection;
  struct Device;

  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Device>> devices_;
  std::map<std::string, std::size_t> opens_;
  bool fail_listings_ = false;
  std::shared_ptr<std::atomic<std::size_t>> open_ = std::make_shared<std::atomic<std::size_t>>(0);
  core::Event<> changed_;
};

}  // namespace lumora::testing
