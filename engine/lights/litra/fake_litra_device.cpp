/*
 * Plays the device side of HID++ in memory: a long report is decoded by feature index and function
 * number, and the answer is built on a copy of its first four bytes. A caller looks a feature up
 * through the root at index 0, then uses the index it got for reads and commands. Respond, Current
 * and Set share one state under one lock, so a read returns what the last command or Set left.
 */
#include "engine/lights/litra/fake_litra_device.h"

#include <algorithm>

namespace lumora::litra {
namespace {

constexpr std::uint16_t kLightFeature = 0x1990;
constexpr std::uint16_t kBacklightBrightnessFeature = 0x8040;
constexpr std::uint16_t kBacklightZonesFeature = 0x8081;
constexpr std::uint16_t kDeviceInformationFeature = 0x0003;

void PutWord(Report& r, int value) {
  // High byte first: 4500 is 0x1194, so byte 4 becomes 0x11 and byte 5 becomes 0x94.
  r[4] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  r[5] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

std::vector<Report> FakeLitraDevice::Respond(std::span<const std::uint8_t> report) {
  // Six bytes reach through the value bytes at 4 and 5, which are read below without another
  // length check.
  if (report.size() < 6 || report[0] != HidppReport::kLongReportId) return {};
  Report reply(HidppReport::kLength, 0);
  std::copy_n(report.begin(), 4, reply.begin());
  const std::uint8_t index = report[2];
  // The upper four bits are the function: 0x4C is function 4, and the whole byte goes back in the
  // echo.
  const int function = report[3] >> 4;

  std::lock_guard lock(mu_);
  if (index == 0) {
    if (report[3] >= 0x10) return {};  // only the root's lookup is answered
    const int feature = HidppReport::Word(report);
    std::optional<std::uint8_t> at;
    if (feature == kLightFeature) at = layout_.LightIndex;
    if (feature == kBacklightBrightnessFeature) at = layout_.BacklightBrightnessIndex;
    if (feature == kBacklightZonesFeature) at = layout_.BacklightZonesIndex;
    if (feature == kDeviceInformationFeature) at = layout_.DeviceInformationIndex;
    // Index 0 is the root itself, so it can stand for an absent feature.
    reply[4] = at.value_or(0);
    return {reply};
  }
  if (index == layout_.LightIndex) {
    switch (function) {
      case 0:
        reply[4] = state_.On ? 1 : 0;
        break;
      case 1:
        state_.On = report[4] != 0;
        break;
      case 3:
        PutWord(reply, state_.Lumens);
        break;
      case 4:
        state_.Lumens = HidppReport::Word(report);
        break;
      case 8:
        PutWord(reply, state_.Kelvin);
        break;
      case 9:
        state_.Kelvin = HidppReport::Word(report);
        break;
      default:
        break;
    }
    return {reply};
  }
  // An empty optional equals no number, so an absent feature never matches here.
  if (index == layout_.BacklightBrightnessIndex) {
    if (function == 1) PutWord(reply, state_.BacklightPercent);
    if (function == 2) state_.BacklightPercent = report[5];
    return {reply};
  }
  if (index == layout_.DeviceInformationIndex && function == 2) {
    const std::string& serial = layout_.Serial;
    // A serial under 12 bytes leaves the rest of the reply zero; a longer one is cut.
    std::copy_n(serial.begin(), std::min<std::size_t>(serial.size(), 12), reply.begin() + 4);
    return {reply};
  }
  // The zone colour, the frame end and the backlight's power change nothing here.
  return {reply};
}

hid::HidResponder FakeLitraDevice::Responder() {
  return [this](std::span<const std::uint8_t> report) { return Respond(report); };
}

FakeLitraDevice::State FakeLitraDevice::Current() const {
  std::lock_guard lock(mu_);
  return state_;
}

void FakeLitraDevice::Set(const State& state) {
  std::lock_guard lock(mu_);
  state_ = state;
}

// The report count of 19 leaves out the ID byte; with it a report is 20 bytes long.
std::vector<std::uint8_t> FakeLitraDevice::HidppReportDescriptor() {
  return {
      0x06, 0x43, 0xFF,  // Usage Page (0xFF43, HID++)
      0x0A, 0x02, 0x06,  // Usage (0x0602)
      0xA1, 0x01,        // Collection (Application)
      0x85, 0x11,        //   Report ID (0x11, long report)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x13,        //   Report Count (19)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x09, 0x02,        //   Usage (0x02)
      0x81, 0x00,        //   Input (Data, Array, Absolute)
      0x09, 0x02,        //   Usage (0x02)
      0x91, 0x00,        //   Output (Data, Array, Absolute)
      0xC0,              // End Collection
  };
}

}  // namespace lumora::litra
