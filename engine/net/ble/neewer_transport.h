// What the Neewer driver sees of Bluetooth LE: scanners of every advertisement and links.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/ble_link.h"

namespace lumora::net {

struct NeewerAdvertisement {
  std::string device_id;
  std::optional<std::string> name;
  std::int16_t rssi_dbm = 0;
  std::optional<std::vector<std::uint8_t>> manufacturer_data;
};

// Passes every advertisement; the driver keeps those whose name marks a Neewer light.
class INeewerScanner {
 public:
  virtual ~INeewerScanner() = default;
  virtual core::Event<NeewerAdvertisement>& Found() = 0;
  virtual void Start() = 0;
  virtual void Dispose() = 0;
};

class INeewerTransport {
 public:
  virtual ~INeewerTransport() = default;
  virtual std::shared_ptr<INeewerScanner> CreateScanner() = 0;
  // The link, or null when the connect failed or was refused.
  virtual core::Task<std::shared_ptr<INeewerBleLink>> ConnectAsync(std::string device_id) = 0;
};

}  // namespace lumora::net
