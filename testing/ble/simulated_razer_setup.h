// A simulated Razer Key Light Chroma in Bluetooth set-up mode behind FakeBleHost: it advertises
// (kind -2, with or without a name), records every frame the engine writes, answers the Wi-Fi
// scan with its network list split over several notifications, and acknowledges the
// configuration and the apply. It can stay silent or send garbage before each reply.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/ble/ble_advertisement.h"
#include "testing/ble/fake_ble_host.h"

namespace lumora::testing {

class SimulatedRazerSetup {
 public:
  using Bytes = std::vector<std::uint8_t>;

  SimulatedRazerSetup(FakeBleHost& host, std::string device_id, std::optional<std::string> name,
                      std::vector<std::string> networks);

  const std::string& DeviceId() const { return device_id_; }
  net::BleAdvertisement Advertisement(std::int16_t rssi_dbm = -55) const;
  void Advertise(std::int16_t rssi_dbm = -55);
  void Install(FakeBleHost::ConnectAnswer answer = FakeBleHost::ConnectAnswer::kConnect);

  void SetSilent(bool silent);
  // Sent in a notification of its own before every reply.
  void SetGarbageBeforeReplies(Bytes garbage);
  // Replies go out in notifications of at most this many bytes.
  void SetNotificationSize(std::size_t size);
  // Runs on the host thread once the apply was acknowledged.
  void SetOnApply(std::function<void()> on_apply);

  // Every frame written, in order.
  std::vector<Bytes> Frames() const;

  // The reply to the scan for these names (two unread bytes before each name's length).
  static Bytes NetworkListReply(const std::vector<std::string>& networks);
  static Bytes Acknowledgement(std::uint8_t command);

 private:
  void OnWrite(FakeBleHost& host, std::int32_t link, const Bytes& bytes);

  FakeBleHost& host_;
  const std::string device_id_;
  const std::optional<std::string> name_;
  const std::vector<std::string> networks_;

  mutable std::mutex mu_;
  bool silent_ = false;
  Bytes garbage_;
  std::size_t notification_size_ = 8;
  std::function<void()> on_apply_;
  std::vector<Bytes> frames_;
};

}  // namespace lumora::testing
