// HID devices made in memory, behind the same list and connection interfaces as real ones. Each
// device answers the reports written to it through a responder; unplugging one makes its open
// connections fail as an unplugged hidraw node does. The mock devices of mock pairing live here,
// and the tests' scripted devices build on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::hid {

// The reports a device sends back for one report written to it, in order; none is silence.
using HidResponder =
    std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t> report)>;

class FakeHidDeviceList final : public IHidDeviceList {
 public:
  FakeHidDeviceList() = default;
  FakeHidDeviceList(const FakeHidDeviceList&) = delete;
  FakeHidDeviceList& operator=(const FakeHidDeviceList&) = delete;

  // Plugs a device in at info.Path, replacing one there, and raises Changed. Each answer becomes
  // readable `latency` (real time) after the report that caused it was written.
  void Plug(HidDeviceInfo info, HidResponder responder, core::Duration latency = {});
  // Unplugs the device at `path`: every connection opened to it fails from now on with
  // HidIoError. Raises Changed; false when no device was there.
  bool Unplug(const std::string& path);
  // A report the device sends by itself, queued on every connection open to it.
  void Notify(const std::string& path, std::vector<std::uint8_t> report);

  std::vector<HidDeviceInfo> Enumerate() override;
  // Throws HidIoError when no device is plugged in at `path`.
  std::unique_ptr<IHidConnection> Open(const std::string& path) override;
  core::Event<>& Changed() override { return changed_; }

  // Connections opened and not yet closed, to any device.
  std::size_t OpenConnections() const;
  // Connections opened so far to the devices at `path`, closed ones included.
  std::size_t OpensAt(const std::string& path) const;

 private:
  class Connection;
  struct Device;

  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Device>> devices_;  // in path order
  std::map<std::string, std::size_t> opens_;
  std::shared_ptr<std::size_t> open_count_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<std::mutex> count_mu_ = std::make_shared<std::mutex>();
  core::Event<> changed_;
};

}  // namespace lumora::hid
