// A fake Litra light for tests: the mock Beam LX's device logic in a layout fitting the model,
// with its HID++ interface described as a real one is, every written report recorded, and the
// device's answers passed through whatever fault the test wraps around them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/lights/litra/fake_litra_device.h"
#include "testing/hid/hid_responders.h"
#include "testing/hid/scripted_hid_device_list.h"

namespace lumora::testing {

class FakeLitra {
 public:
  struct Options {
    int product_id = 0xC903;
    std::string path = "/fake/hidraw0";
    // The serial the device list reports; none makes discovery read it over HID++.
    std::optional<std::string> kit_serial = "2220AB01";
    // The serial behind feature 0x0003 (none: the device has no such feature).
    std::optional<std::string> hidpp_serial;
    bool backlight = true;  // only a Beam LX has one
    litra::FakeLitraDevice::State state = {};
  };

  explicit FakeLitra(Options options);
  FakeLitra() : FakeLitra(Options{}) {}

  // Its HID++ interface as the device list reports it.
  hid::HidDeviceInfo Info() const;
  // The device's answers, recorded, through `fault` when one is given.
  hid::HidResponder Responder(std::function<hid::HidResponder(hid::HidResponder)> fault = {});
  void PlugInto(ScriptedHidDeviceList& devices,
                std::function<hid::HidResponder(hid::HidResponder)> fault = {},
                core::Duration latency = {});

  litra::FakeLitraDevice& Device() { return *device_; }
  litra::FakeLitraDevice::State State() const { return device_->Current(); }
  ReportLog& Log() { return log_; }
  const Options& GetOptions() const { return options_; }

  // A second interface of the same light: consumer-page media keys, 8-byte reports.
  static hid::HidDeviceInfo ConsumerInterface(int product_id, std::string path,
                                              std::optional<std::string> serial);

 private:
  Options options_;
  std::unique_ptr<litra::FakeLitraDevice> device_;
  ReportLog log_;
};

}  // namespace lumora::testing
