// One open HID interface. Its calls block until the device answered or the time ran out, so
// callers run them on the blocking pool, one call at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/base/runtime/task.h"

namespace lumora::hid {

class IHidConnection {
 public:
  virtual ~IHidConnection() = default;

  // Writes one report; its first byte is the report id (0 for a device without numbered
  // reports). Throws HidTimeoutError when the device took nothing within `timeout`, HidIoError
  // for every other failure.
  virtual void Write(std::span<const std::uint8_t> report, core::Duration timeout) = 0;
  // Reads one report into `buffer` and answers its length, or none when no report came within
  // `timeout`. Throws HidIoError for every other failure (the device is gone, for one).
  virtual std::optional<std::size_t> Read(std::span<std::uint8_t> buffer,
                                          core::Duration timeout) = 0;
  // Later calls fail with HidIoError; a second Close does nothing.
  virtual void Close() = 0;
};

}  // namespace lumora::hid
