// A Litra light made of logic alone: it answers HID++ long reports as a Beam LX does (light
// feature 0x1990, backlight features 0x8040 and 0x8081, optionally device information 0x0003
// with a serial) from its own state. The mock Beam LX of mock pairing is one, behind the HID
// layer's fake device list; tests build others with other layouts.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/lights/litra/hidpp_report.h"
#include "engine/net/hid/fake_hid_device_list.h"

namespace lumora::litra {

class FakeLitraDevice {
 public:
  // Where the device keeps its features; an absent feature answers index 0 to a lookup.
  struct Layout {
    std::uint8_t LightIndex = 6;
    std::optional<std::uint8_t> BacklightBrightnessIndex = 10;
    std::optional<std::uint8_t> BacklightZonesIndex = 12;
    std::optional<std::uint8_t> DeviceInformationIndex;
    std::string Serial;  // the 12 text bytes of device information
  };
  struct State {
    int Lumens = 120;
    int Kelvin = 4500;
    int BacklightPercent = 50;
    bool On = false;
    friend bool operator==(const State&, const State&) = default;
  };

  FakeLitraDevice() : FakeLitraDevice(Layout{}, State{}) {}
  FakeLitraDevice(Layout layout, State state) : layout_(std::move(layout)), state_(state) {}
  FakeLitraDevice(const FakeLitraDevice&) = delete;
  FakeLitraDevice& operator=(const FakeLitraDevice&) = delete;

  // The device's answer to one report: a 20-byte reply that echoes the request's first four
  // bytes and carries the result, or nothing for a root function other than the lookup.
  // Commands change the state and are acknowledged; reports the device does not know are
  // acknowledged and change nothing.
  std::vector<Report> Respond(std::span<const std::uint8_t> report);
  // Respond as a HID layer responder; the device must outlive it.
  hid::HidResponder Responder();

  State Current() const;
  void Set(const State& state);

  // A vendor-page (0xFF43) HID++ interface with 20-byte input and output reports (id 0x11).
  static std::vector<std::uint8_t> HidppReportDescriptor();

 private:
  const Layout layout_;
  mutable std::mutex mu_;
  State state_;
};

}  // namespace lumora::litra
