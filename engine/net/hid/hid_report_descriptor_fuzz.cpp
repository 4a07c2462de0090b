// libFuzzer target for the HID report descriptor parser: any bytes a device reports must parse
// to a bounded description without reading out of bounds, and the lookups over it must hold.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/net/hid/hid_report_descriptor.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::hid;
  const HidReportDescriptor d =
      HidReportDescriptor::Parse(std::span<const std::uint8_t>(data, size));
  (void)d.TopLevelUsagePages();
  for (const HidReportKind kind :
       {HidReportKind::Input, HidReportKind::Output, HidReportKind::Feature}) {
    if (const auto longest = d.MaxReportLength(kind)) lumora::fuzz::Check(*longest >= 1);
  }
  for (const HidReport& r : d.Reports) {
    lumora::fuzz::Check(r.Bits >= 0);
    lumora::fuzz::Check(d.Find(r.Kind, r.Id) != nullptr);
  }
  return 0;
}
