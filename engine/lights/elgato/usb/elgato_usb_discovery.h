// Finds the Elgato lights attached over USB: the HID interfaces of vendor 0x0FD9 and product
// 0x00BC whose report layout, read with our own descriptor parser, is the Key Light Air MK.2's.
// Every other such interface is logged once per path and reported as a sighting on every sweep.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/model/light_sightings.h"
#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::elgato {

struct ElgatoUsbField {
  int ElementBits = 0;
  int ElementCount = 0;
  std::uint32_t Flags = 0;
  friend bool operator==(const ElgatoUsbField&, const ElgatoUsbField&) = default;
};

struct ElgatoUsbReport {
  std::uint8_t ReportId = 0;
  int Length = 0;  // in bytes, the report id byte included
  std::vector<ElgatoUsbField> Fields;
  friend bool operator==(const ElgatoUsbReport&, const ElgatoUsbReport&) = default;
};

struct ElgatoUsbCollection {
  std::uint8_t CollectionType = 0;
  std::vector<std::uint32_t> Usages;  // usage page in the upper 16 bits
  std::vector<ElgatoUsbReport> InputReports;
  std::vector<ElgatoUsbReport> OutputReports;
  int FeatureReportCount = 0;
  friend bool operator==(const ElgatoUsbCollection&, const ElgatoUsbCollection&) = default;
};

struct ElgatoUsbDescriptor {
  bool ReportsUseId = false;
  int InputReportLength = 0;
  int OutputReportLength = 0;
  int FeatureReportLength = 0;
  std::vector<ElgatoUsbCollection> Collections;

  // The Air MK.2's layout exactly: one Consumer Control application collection with one
  // 512-byte input and one 512-byte output report of id 2, each one variable field of 511 bytes.
  bool IsSupported() const;
  // Every usage of every collection, in order.
  std::vector<std::uint32_t> AllUsages() const;
  friend bool operator==(const ElgatoUsbDescriptor&, const ElgatoUsbDescriptor&) = default;
};

struct ElgatoUsbDevice {
  std::string DevicePath;
  std::optional<std::string> Serial;  // trimmed; none when blank
  friend bool operator==(const ElgatoUsbDevice&, const ElgatoUsbDevice&) = default;
};

class IElgatoUsbDiscovery {
 public:
  virtual ~IElgatoUsbDiscovery() = default;
  // The supported devices attached now, in listing order. Blocks: run it on the blocking pool.
  virtual std::vector<ElgatoUsbDevice> Discover() = 0;
};

class HidElgatoUsbDiscovery final : public IElgatoUsbDiscovery {
 public:
  static constexpr std::uint16_t kVendorId = 0x0FD9;
  static constexpr std::uint16_t kProductId = 0x00BC;

  // Sightings go to `sightings` (none: not reported). A null device list is an argument error
  // naming "devices".
  explicit HidElgatoUsbDiscovery(std::shared_ptr<hid::IHidDeviceList> devices,
                                 std::shared_ptr<core::ILightSightings> sightings = nullptr);

  // Throws HidIoError when the system cannot list its devices.
  std::vector<ElgatoUsbDevice> Discover() override;
  // Throws ElgatoUsbFormatError when the device gave no descriptor or one that does not parse.
  static ElgatoUsbDescriptor Describe(const hid::HidDeviceInfo& device);

 private:
  void Report(core::SightingKind kind, std::optional<std::vector<std::uint32_t>> usages,
              std::exception_ptr failure) const;

  const std::shared_ptr<hid::IHidDeviceList> devices_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  std::mutex mu_;
  std::set<std::string> ignored_;
};

}  // namespace lumora::elgato
