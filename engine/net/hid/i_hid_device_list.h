// The HID interfaces of this computer: the list of those present, opening one by its path, and a
// hint when the list may have changed. The Linux backend is UdevHidDeviceList; FakeHidDeviceList
// holds devices made in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/net/hid/hid_device_info.h"
#include "engine/net/hid/i_hid_connection.h"

namespace lumora::hid {

class IHidDeviceList {
 public:
  virtual ~IHidDeviceList() = default;

  // The interfaces present now. May block (it reads the system's device tree): call it on the
  // blocking pool. Throws HidIoError when the system cannot list them; a failed listing never
  // reads as "no devices".
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // Opens the interface at `path` for reading and writing. Blocks; throws HidIoError.
  virtual std::unique_ptr<IHidConnection> Open(const std::string& path) = 0;
  // Raised, on any thread, when an interface may have come or gone. Only a hint to look again
  // early: it may be raised for nothing, and a list without hot-plug never raises it.
  virtual core::Event<>& Changed() = 0;
};

}  // namespace lumora::hid
