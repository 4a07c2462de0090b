/*
 * Picks the supported lights out of the system's HID device list by vendor id, product id and an
 * exact report layout. Discover passes each candidate to Describe, which combines the parsed
 * report descriptor with the lengths the system gave, and IsSupported decides from that record
 * alone. A candidate that cannot be inspected is traced and sighted, and the sweep goes on with
 * the next. The set of ignored paths lasts as long as the object and is guarded by the mutex.
 */
#include "engine/lights/elgato/usb/elgato_usb_discovery.h"

#include "engine/base/text/ascii_blank.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/elgato/elgato_sightings.h"
#include "engine/lights/elgato/usb/elgato_usb_errors.h"
#include "engine/net/hid/hid_report_descriptor.h"

namespace lumora::elgato {
namespace {

// Usage page 0x000C (Consumer) in the upper 16 bits and usage 0x0001 (Consumer Control) in the
// lower.
constexpr std::uint32_t kConsumerControl = 0x000C0001;
// In HID item flags bit 0 is constant, bit 1 variable and bit 2 relative. The value is compared
// whole, so a constant variable field, 0x03, does not match.
constexpr std::uint32_t kVariableOnly = 0x02;

// The numbers have to agree with each other: one id byte plus 511 elements of 8 bits makes the 512
// bytes of Length.
bool MatchesReportRule(const std::vector<ElgatoUsbReport>& reports) {
  if (reports.size() != 1) return false;
  const ElgatoUsbReport& r = reports.front();
  if (r.ReportId != 2 || r.Length != 512 || r.Fields.size() != 1) return false;
  const ElgatoUsbField& f = r.Fields.front();
  return f.ElementBits == 8 && f.ElementCount == 511 && f.Flags == kVariableOnly;
}

ElgatoUsbReport MapReport(const hid::HidReport& report) {
  ElgatoUsbReport out{.ReportId = report.Id, .Length = report.Length()};
  for (const hid::HidDataItem& item : report.Items) {
    out.Fields.push_back({item.ReportSize, item.ReportCount, item.Flags});
  }
  return out;
}

}  // namespace

// The lengths given by the system and those in the parsed reports are tested separately, and both
// must fit. Each size test comes before the front() call that relies on it.
bool ElgatoUsbDescriptor::IsSupported() const {
  if (!ReportsUseId) return false;
  if (InputReportLength != 512 || OutputReportLength != 512 || FeatureReportLength != 0) {
    return false;
  }
  if (Collections.size() != 1) return false;
  const ElgatoUsbCollection& c = Collections.front();
  if (c.CollectionType != 1 || c.Usages.size() != 1 || c.Usages.front() != kConsumerControl ||
      c.FeatureReportCount != 0) {
    return false;
  }
  return MatchesReportRule(c.InputReports) && MatchesReportRule(c.OutputReports);
}

// Usages shared by several collections are kept as often as they occur.
std::vector<std::uint32_t> ElgatoUsbDescriptor::AllUsages() const {
  std::vector<std::uint32_t> usages;
  for (const ElgatoUsbCollection& c : Collections) {
    usages.insert(usages.end(), c.Usages.begin(), c.Usages.end());
  }
  return usages;
}

HidElgatoUsbDiscovery::HidElgatoUsbDiscovery(std::shared_ptr<hid::IHidDeviceList> devices,
                                             std::shared_ptr<core::ILightSightings> sightings)
    : devices_(std::move(devices)), sightings_(std::move(sightings)) {
  if (!devices_) throw core::ArgumentNullError("devices");
}

// The two exceptions thrown here are caught per device in Discover, so one unreadable descriptor
// does not hide the other lights.
ElgatoUsbDescriptor HidElgatoUsbDiscovery::Describe(const hid::HidDeviceInfo& device) {
  if (!device.ReportDescriptor) {
    throw ElgatoUsbFormatError("The device gave no report descriptor.");
  }
  const hid::HidReportDescriptor parsed = hid::HidReportDescriptor::Parse(*device.ReportDescriptor);
  if (parsed.Error)
    throw ElgatoUsbFormatError("Its report descriptor is malformed: " + *parsed.Error);
  // A length the system did not give becomes 0. That fails the 512-byte tests for input and
  // output, but meets the requirement of no feature report.
  ElgatoUsbDescriptor out{.InputReportLength = device.MaxInputReportLength.value_or(0),
                          .OutputReportLength = device.MaxOutputReportLength.value_or(0),
                          .FeatureReportLength = device.MaxFeatureReportLength.value_or(0)};
  for (const hid::HidReport& report : parsed.Reports) {
    // HID reserves report id 0 for "no id", so a single non-zero id shows that the device numbers
    // its reports.
    if (report.Id != 0) out.ReportsUseId = true;
  }
  for (const hid::HidCollection& collection : parsed.Collections) {
    out.Collections.push_back({.CollectionType = collection.Type, .Usages = collection.Usages});
  }
  // Our parser keeps reports apart from collections. They belong to the one collection of a
  // single-collection device; with several, the layout test fails on the count anyway, so they
  // stay with the first.
  if (!out.Collections.empty()) {
    ElgatoUsbCollection& first = out.Collections.front();
    for (const hid::HidReport& report : parsed.Reports) {
      switch (report.Kind) {
        case hid::HidReportKind::Input:
          first.InputReports.push_back(MapReport(report));
          break;
        case hid::HidReportKind::Output:
          first.OutputReports.push_back(MapReport(report));
          break;
        case hid::HidReportKind::Feature:
          // Feature reports are merely counted, because IsSupported refuses a device that has one,
          // whatever its fields.
          ++first.FeatureReportCount;
          break;
      }
    }
  }
  return out;
}

void HidElgatoUsbDiscovery::Report(core::SightingKind kind,
                                   std::optional<std::vector<std::uint32_t>> usages,
                                   std::exception_ptr failure) const {
  if (!sightings_) return;
  sightings_->Report(core::LightBrand::Elgato, kind, std::nullopt, core::SightingStage::Discovery,
                     ElgatoSightings::Usb(usages, std::nullopt), std::move(failure));
}

// Enumerate runs outside the try block, so a failure to list devices ends the whole call, while a
// failure on one device does not.
std::vector<ElgatoUsbDevice> HidElgatoUsbDiscovery::Discover() {
  std::vector<ElgatoUsbDevice> found;
  for (const hid::HidDeviceInfo& device : devices_->Enumerate()) {
    if (device.VendorId != kVendorId || device.ProductId != kProductId) continue;
    try {
      const ElgatoUsbDescriptor descriptor = Describe(device);
      if (descriptor.IsSupported()) {
        found.push_back({device.Path, text::TrimmedAscii(device.Serial)});
        continue;
      }
      bool first_time = false;
      {
        // The lock covers just the set; tracing and reporting run without it. Paths are not taken
        // out again, so a device plugged in later at an ignored path is not logged a second time.
        std::lock_guard lock(mu_);
        first_time = ignored_.insert(device.Path).second;
      }
      if (first_time) {
        core::Trace::WriteLine("[elgato-usb] " + device.Path +
                               ": ignored, its HID report layout is not the Air MK.2's");
      }
      Report(core::SightingKind::Unsupported, descriptor.AllUsages(), nullptr);
    } catch (...) {
      // There may be no descriptor at this point, so the sighting carries no usages. Unlike an
      // ignored layout, this failure is logged on every sweep.
      const std::exception_ptr failure = std::current_exception();
      core::Trace::WriteLine("[elgato-usb] could not inspect " + device.Path + ": " +
                             core::ExceptionMessage(failure));
      Report(core::SightingKind::Failed, std::nullopt, failure);
    }
  }
  return found;
}

}  // namespace lumora::elgato
