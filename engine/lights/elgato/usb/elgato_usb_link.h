// One Elgato USB light's conversation: one request at a time over its HID interface, the status
// command once per opened connection, replies read past the light's notifications, and one 5 s
// limit per request that ends a blocked read and drops the connection.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/elgato/usb/elgato_usb_protocol.h"
#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::elgato {

class IElgatoUsbLink {
 public:
  virtual ~IElgatoUsbLink() = default;
  // The light's reply (never a notification). Argument errors of the request surface before
  // anything is sent.
  virtual core::Task<ElgatoUsbResponse> SendAsync(std::string method, std::string name,
                                                  std::string body,
                                                  core::CancellationToken token) = 0;
  // Drops the connection before the next request, which reopens it and repeats the status
  // command.
  virtual void Reset() = 0;
  // Closes the connection for good; later requests fail with ElgatoUsbDisposedError.
  virtual void Dispose() = 0;
};

class HidElgatoUsbLink final : public IElgatoUsbLink,
                               public std::enable_shared_from_this<HidElgatoUsbLink> {
 public:
  static constexpr core::Duration kTimeLimit = std::chrono::seconds(5);
  static constexpr int kMaxMessages = 33;
  // A blocked read wakes this often to see whether its request was cancelled: the connection is
  // closed by the thread that reads it, never under its feet.
  static constexpr core::Duration kReadSlice = std::chrono::milliseconds(50);

  // Device I/O runs on `blocking`; the time limit runs on `clock`, which must outlive the link.
  // An empty path is an argument error naming "devicePath".
  static std::shared_ptr<HidElgatoUsbLink> Create(std::shared_ptr<hid::IHidDeviceList> devices,
                                                  std::string device_path, core::Executor blocking,
                                                  core::IClock& clock);
  ~HidElgatoUsbLink() override;

  core::Task<ElgatoUsbResponse> SendAsync(std::string method, std::string name, std::string body,
                                          core::CancellationToken token) override;
  void Reset() override { reset_requested_.store(true); }
  void Dispose() override;

 private:
  HidElgatoUsbLink(std::shared_ptr<hid::IHidDeviceList> devices, std::string device_path,
                   core::Executor blocking, core::IClock& clock);

  ElgatoUsbResponse Exchange(const std::vector<UsbReport>& reports, core::CancellationToken token);
  ElgatoUsbResponse SendAndReceive(hid::IHidConnection& connection,
                                   const std::vector<UsbReport>& reports,
                                   core::CancellationToken token);
  std::shared_ptr<hid::IHidConnection> OpenLocked();
  bool Present() const;
  void CloseConnection();

  const std::shared_ptr<hid::IHidDeviceList> devices_;
  const std::string device_path_;
  const core::Executor blocking_;
  core::IClock& clock_;
  core::AsyncGate gate_;
  const core::CancellationSource disposing_;
  std::atomic<bool> reset_requested_{false};

  std::mutex mu_;
  std::shared_ptr<hid::IHidConnection> connection_;
  bool status_confirmed_ = false;
  bool in_use_ = false;
  bool disposed_ = false;
};

}  // namespace lumora::elgato
