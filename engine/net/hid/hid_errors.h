// The failures of HID device I/O. A read that times out is no failure: reads answer it apart.
#pragma once

#include <stdexcept>

namespace lumora::hid {

// The device is missing, gone or refused the operation; the listing of devices failed.
class HidIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The device did not take a report in time.
class HidTimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumora::hid
