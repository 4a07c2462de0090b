/*
 * Builds fixed-size requests and prints report bytes as text.
 */
#include "engine/lights/litra/hidpp_report.h"

#include <fmt/format.h>

#include <algorithm>

namespace lumora::litra {

Report HidppReport::Build(std::uint8_t feature_index, std::uint8_t function_byte,
                          std::span<const std::uint8_t> parameters) {
  Report report(kLength, 0);
  report[0] = kLongReportId;
  report[1] = kDeviceIndex;
  report[2] = feature_index;
  report[3] = function_byte;
  // Sixteen parameters from offset 4 end exactly at byte 20, so the cap keeps the copy inside the
  // report.
  std::copy_n(parameters.begin(), std::min(parameters.size(), kMaxParameters), report.begin() + 4);
  return report;
}

std::string HidppReport::Hex(std::span<const std::uint8_t> bytes, std::size_t count) {
  // first() needs a count no larger than the span.
  return fmt::format("{:02X}", fmt::join(bytes.first(std::min(count, bytes.size())), " "));
}

}  // namespace lumora::litra
