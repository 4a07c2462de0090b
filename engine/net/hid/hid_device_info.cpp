/*
 * Derives the three maximum lengths from the same bytes it stores. A descriptor that fails to
 * parse partway still gives lengths for the reports read before the failure.
 */
#include "engine/net/hid/hid_device_info.h"

#include "engine/net/hid/hid_report_descriptor.h"

namespace lumora::hid {

void HidDeviceInfo::SetReportDescriptor(std::span<const std::uint8_t> descriptor) {
  ReportDescriptor.emplace(descriptor.begin(), descriptor.end());
  const HidReportDescriptor parsed = HidReportDescriptor::Parse(descriptor);
  MaxInputReportLength = parsed.MaxReportLength(HidReportKind::Input);
  MaxOutputReportLength = parsed.MaxReportLength(HidReportKind::Output);
  MaxFeatureReportLength = parsed.MaxReportLength(HidReportKind::Feature);
}

}  // namespace lumora::hid
