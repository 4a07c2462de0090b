// One HID interface as the device list reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumora::hid {

// The bus numbers of the kernel's HID_ID property.
inline constexpr std::uint32_t kBusUsb = 0x03;
inline constexpr std::uint32_t kBusBluetooth = 0x05;

struct HidDeviceInfo {
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
  std::uint32_t Bus = 0;
  // Names one interface stably while it stays plugged in; the key a connection is opened by.
  std::string Path;
  std::optional<std::string> Serial;
  std::optional<std::string> ProductName;
  // None when it could not be read.
  std::optional<std::vector<std::uint8_t>> ReportDescriptor;
  // The largest report of each kind in bytes, the report id byte included (0 for a device
  // without numbered reports); none when the descriptor is unknown or has no such report.
  std::optional<int> MaxInputReportLength;
  std::optional<int> MaxOutputReportLength;
  std::optional<int> MaxFeatureReportLength;

  // Stores the descriptor and the largest report lengths parsed from it.
  void SetReportDescriptor(std::span<const std::uint8_t> descriptor);

  friend bool operator==(const HidDeviceInfo&, const HidDeviceInfo&) = default;
};

}  // namespace lumora::hid
