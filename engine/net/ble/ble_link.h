// The drivers' views of one GATT link the app's central holds for the engine: an awaitable
// write, notifications, the disconnection, and release by its owner.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"

namespace lumora::net {

// A write on a link its owner has already released.
class BleLinkDisposedError : public std::logic_error {
 public:
  BleLinkDisposedError() : std::logic_error("The BLE link has been released.") {}
};

// The link is gone or stopped accepting writes.
class BleLinkIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IBleLink {
 public:
  virtual ~IBleLink() = default;
  virtual const std::string& DeviceId() const = 0;
  // One host write of all the bytes; completes once the host took them. Throws OperationCanceled,
  // BleLinkDisposedError or BleLinkIoError.
  virtual core::Task<void> WriteAsync(std::vector<std::uint8_t> bytes,
                                      core::CancellationToken token = {}) = 0;
  virtual core::Event<std::vector<std::uint8_t>>& Notified() = 0;
  // Raised at most once, and never after Dispose.
  virtual core::Event<>& Disconnected() = 0;
  // Releases the link: the host is asked to disconnect. A second call does nothing.
  virtual void Dispose() = 0;
};

// The Bluetooth Mesh drivers' link (proxy and provisioning PDUs).
class IGattProxyLink : public virtual IBleLink {
 public:
  // The largest single write the link takes, in bytes, as the host reported it at connect.
  virtual std::int32_t Mtu() const = 0;
};
// The Neewer driver's link.
class INeewerBleLink : public virtual IBleLink {};
// The Razer Wi-Fi set-up's link.
class IRazerBleLink : public virtual IBleLink {};

}  // namespace lumora::net
