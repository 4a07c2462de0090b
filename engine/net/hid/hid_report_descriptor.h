// Our own HID report-descriptor parser: the collections with their usages, and the reports per
// kind and id with their data items and lengths. A descriptor that breaks off keeps what came
// before the fault, so a caller still sees the collections it declared first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumora::hid {

enum class HidReportKind : int { Input = 0, Output = 1, Feature = 2 };

// A usage as 32 bits: the usage page in the upper half, the usage id in the lower.
using HidUsage = std::uint32_t;
constexpr std::uint16_t UsagePage(HidUsage usage) {
  return static_cast<std::uint16_t>(usage >> 16);
}

// One Input, Output or Feature main item.
struct HidDataItem {
  HidReportKind Kind = HidReportKind::Input;
  std::uint8_t ReportId = 0;
  std::uint32_t Flags = 0;  // the main item's data: bit 0 constant, bit 1 variable, bit 2 relative
  int ReportSize = 0;       // bits per field
  int ReportCount = 0;
  std::vector<HidUsage> Usages;
  std::optional<HidUsage> UsageMinimum;
  std::optional<HidUsage> UsageMaximum;

  bool IsConstant() const { return (Flags & 0x01) != 0; }
  bool IsVariable() const { return (Flags & 0x02) != 0; }
  friend bool operator==(const HidDataItem&, const HidDataItem&) = default;
};

struct HidCollection {
  std::uint8_t Type = 0;  // 0 physical, 1 application, 2 logical, ...
  std::vector<HidUsage> Usages;
  std::vector<HidCollection> Children;
  friend bool operator==(const HidCollection&, const HidCollection&) = default;
};

struct HidReport {
  HidReportKind Kind = HidReportKind::Input;
  std::uint8_t Id = 0;  // 0 when the device has no numbered reports
  int Bits = 0;         // the data fields, without the id byte
  std::vector<HidDataItem> Items;

  // In bytes, with one byte for the report id (0 for unnumbered reports), as written to and
  // read from hidraw with its id.
  int Length() const { return (Bits + 7) / 8 + 1; }
  friend bool operator==(const HidReport&, const HidReport&) = default;
};

struct HidReportDescriptor {
  std::vector<HidCollection> Collections;  // top level, in order
  std::vector<HidReport> Reports;          // in the order they first appear
  std::optional<std::string> Error;        // why parsing stopped early

  // Never throws: a malformed descriptor gives what was parsed up to the fault, and the error.
  static HidReportDescriptor Parse(std::span<const std::uint8_t> descriptor);

  const HidReport* Find(HidReportKind kind, std::uint8_t id) const;
  // The largest report of that kind, or none when there is none.
  std::optional<int> MaxReportLength(HidReportKind kind) const;
  // The usage page of every usage of every top-level collection, in order, repeats kept.
  std::vector<std::uint16_t> TopLevelUsagePages() const;
};

}  // namespace lumora::hid
