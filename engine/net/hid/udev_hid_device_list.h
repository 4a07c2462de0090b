// The Linux HID device list: libudev's "hidraw" nodes, each described by its parent hid device
// (HID_ID, HID_UNIQ, HID_NAME and its "report_descriptor"), opened as hidraw connections. A
// udev monitor, once started, raises Changed when a node comes or goes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "engine/base/runtime/task_scope.h"
#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::hid {

class UdevHidDeviceList final : public IHidDeviceList {
 public:
  struct HidId {
    std::uint32_t Bus = 0;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    friend bool operator==(const HidId&, const HidId&) = default;
  };

  UdevHidDeviceList();
  ~UdevHidDeviceList() override;
  UdevHidDeviceList(const UdevHidDeviceList&) = delete;
  UdevHidDeviceList& operator=(const UdevHidDeviceList&) = delete;

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<IHidConnection> Open(const std::string& path) override;
  core::Event<>& Changed() override { return changed_; }

  // Starts watching udev on `executor` (once; later calls answer as the first did). False, with
  // a trace line, when no monitor can be had here: listing still works, without early hints.
  bool StartMonitor(core::Executor executor);
  // Stops the monitor and waits for it. Must run before destruction once StartMonitor ran.
  core::Task<void> DisposeAsync();

  // The HID_ID property, "0003:0000046D:0000C900": bus, vendor and product in hexadecimal.
  static std::optional<HidId> ParseHidId(std::string_view text);

 private:
  struct Monitor;
  static core::Task<void> WatchAsync(std::shared_ptr<Monitor> monitor, core::Event<>* changed,
                                     core::CancellationToken token);

  core::Event<> changed_;
  std::mutex mu_;
  std::optional<bool> monitor_started_;
  std::unique_ptr<core::TaskScope> scope_;
};

}  // namespace lumora::hid
