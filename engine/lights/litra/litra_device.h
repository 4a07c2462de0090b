// One Litra HID interface that discovery found: the light it is, and where to reach it.
#pragma once

#include <optional>
#include <string>

namespace lumora::litra {

struct LitraDevice {
  std::string Id;    // the light id (LitraLightId)
  std::string Name;  // the display name
  int ProductId = 0;
  // The interface's path and the link key: "/dev/hidrawN" for a real device.
  std::string DevicePath;
  // The largest output report in bytes, report id included.
  int OutputReportLength = 20;
  std::optional<std::string> Serial;
  bool IsMock = false;  // only the fake Beam LX of mock pairing

  friend bool operator==(const LitraDevice&, const LitraDevice&) = default;
};

}  // namespace lumora::litra
