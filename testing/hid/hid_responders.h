// Device behaviours for the scripted HID devices: silence, busy answers, HID++ errors and
// notifications that arrive before a reply, each wrapping the device's own answers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/net/hid/fake_hid_device_list.h"

namespace lumora::testing {

using HidReport = std::vector<std::uint8_t>;

// Never answers anything.
hid::HidResponder Silence();
// Answers the first `times` reports with a HID++ 2.0 busy error about each (error code 8), then
// as `inner` does. A negative count stays busy for ever.
hid::HidResponder BusyTimes(int times, hid::HidResponder inner);
// Answers every report with a HID++ error about it: the HID++ 2.0 form (0xFF) with `code`, or
// the HID++ 1.0 form (0x8F); `cut_to` shortens the error report (0: full length).
hid::HidResponder HidppError(std::uint8_t code, bool hidpp10 = false, std::size_t cut_to = 0);
// Sends `count` unrelated reports (a notification of another feature, an answer to an earlier
// request) before each of `inner`'s answers.
hid::HidResponder NotificationsFirst(int count, hid::HidResponder inner);

// Records what was written to a device before passing it on.
class ReportLog {
 public:
  hid::HidResponder Wrap(hid::HidResponder inner);
  std::vector<HidReport> Written() const;
  std::size_t Count() const;
  void Clear();

 private:
  struct State {
    mutable std::mutex mu;
    std::vector<HidReport> written;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lumora::testing
