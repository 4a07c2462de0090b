// A HID device list that a test scripts: devices plugged and unplugged (their connections then
// fail as unplugged hidraw nodes do), listings that fail, and counts of what was opened.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/net/hid/fake_hid_device_list.h"

namespace lumora::testing {

class ScriptedHidDeviceList final : public hid::IHidDeviceList {
 public:
  void Plug(hid::HidDeviceInfo info, hid::HidResponder responder, core::Duration latency = {}) {
    devices_.Plug(std::move(info), std::move(responder), latency);
  }
  bool Unplug(const std::string& path) { return devices_.Unplug(path); }
  void Notify(const std::string& path, std::vector<std::uint8_t> report) {
    devices_.Notify(path, std::move(report));
  }
  // The next `count` listings fail with HidIoError; a negative count fails every one until told
  // otherwise.
  void FailListings(int count) { failing_listings_.store(count); }

  std::vector<hid::HidDeviceInfo> Enumerate() override;
  std::unique_ptr<hid::IHidConnection> Open(const std::string& path) override {
    return devices_.Open(path);
  }
  core::Event<>& Changed() override { return devices_.Changed(); }

  int Listings() const { return listings_.load(); }
  std::size_t OpenConnections() const { return devices_.OpenConnections(); }
  std::size_t OpensAt(const std::string& path) const { return devices_.OpensAt(path); }

 private:
  hid::FakeHidDeviceList devices_;
  std::atomic<int> failing_listings_{0};
  std::atomic<int> listings_{0};
};

}  // namespace lumora::testing
