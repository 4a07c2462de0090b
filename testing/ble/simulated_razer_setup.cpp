/*
 * Plays the far end of a Bluetooth set-up exchange for tests. Install hands the host a script
 * whose write callback leads into OnWrite, which records each frame, picks a reply by the command
 * byte and sends it back in pieces through the host. The setters and OnWrite share the state under
 * mu_, so a test may change the behaviour between writes.
 */
#include "testing/ble/simulated_razer_setup.h"

#include <algorithm>

namespace lumora::testing {

SimulatedRazerSetup::SimulatedRazerSetup(FakeBleHost& host, std::string device_id,
                                         std::optional<std::string> name,
                                         std::vector<std::string> networks)
    : host_(host),
      device_id_(std::move(device_id)),
      name_(std::move(name)),
      networks_(std::move(networks)) {}

net::BleAdvertisement SimulatedRazerSetup::Advertisement(std::int16_t rssi_dbm) const {
  net::BleAdvertisement ad;
  ad.device_id = device_id_;
  ad.name = name_;
  ad.rssi_dbm = rssi_dbm;
  ad.kind = net::kBleKindRazer;
  return ad;
}

void SimulatedRazerSetup::Advertise(std::int16_t rssi_dbm) {
  host_.Advertise(Advertisement(rssi_dbm));
}

// The script keeps a pointer to this object, so the object must outlive any write the host passes
// to it.
void SimulatedRazerSetup::Install(FakeBleHost::ConnectAnswer answer) {
  FakeBleHost::DeviceScript script;
  script.answer = answer;
  script.on_write = [this](FakeBleHost& host, std::int32_t link, const Bytes& bytes) {
    OnWrite(host, link, bytes);
  };
  host_.SetDevice(device_id_, std::move(script));
}

void SimulatedRazerSetup::SetSilent(bool silent) {
  std::lock_guard lock(mu_);
  silent_ = silent;
}

void SimulatedRazerSetup::SetGarbageBeforeReplies(Bytes garbage) {
  std::lock_guard lock(mu_);
  garbage_ = std::move(garbage);
}

void SimulatedRazerSetup::SetNotificationSize(std::size_t size) {
  std::lock_guard lock(mu_);
  // At least 1, since OnWrite steps through the reply by this size and a step of 0 would never
  // end.
  notification_size_ = std::max<std::size_t>(size, 1);
}

void SimulatedRazerSetup::SetOnApply(std::function<void()> on_apply) {
  std::lock_guard lock(mu_);
  on_apply_ = std::move(on_apply);
}

std::vector<SimulatedRazerSetup::Bytes> SimulatedRazerSetup::Frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

SimulatedRazerSetup::Bytes SimulatedRazerSetup::NetworkListReply(
    const std::vector<std::string>& networks) {
  Bytes payload = {static_cast<std::uint8_t>(networks.size())};
  for (const std::string& name : networks) {
    payload.push_back(0xC3);  // two bytes the engine does not read (signal, security)
    payload.push_back(0x03);
    payload.push_back(static_cast<std::uint8_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
  }
  // The length counts the whole frame, with its five header bytes. One network "ab" makes a
  // payload of 1 + 2 + 1 + 2 = 6 bytes, so the total is 11, sent as 0x00 0x0B.
  const std::size_t total = payload.size() + 5;
  Bytes reply = {0xAA, 0x02, static_cast<std::uint8_t>(total >> 8),
                 static_cast<std::uint8_t>(total & 0xFF), 0x82};
  reply.insert(reply.end(), payload.begin(), payload.end());
  return reply;
}

SimulatedRazerSetup::Bytes SimulatedRazerSetup::Acknowledgement(std::uint8_t command) {
  return {0xAA, 0x02, 0x00, 0x06, command, 0x00};
}

void SimulatedRazerSetup::OnWrite(FakeBleHost& host, std::int32_t link, const Bytes& bytes) {
  Bytes reply;
  Bytes garbage;
  std::size_t size = 0;
  std::function<void()> on_apply;
  {
    std::lock_guard lock(mu_);
    // Recorded before the checks, so Frames() also shows frames that get no answer.
    frames_.push_back(bytes);
    // Only well-formed frames to the light are answered.
    if (silent_ || bytes.size() < 5 || bytes[0] != 0xAA || bytes[1] != 0x00 ||
        (std::size_t{bytes[2]} << 8 | bytes[3]) != bytes.size()) {
      return;
    }
    switch (bytes[4]) {
      case 0x82:
        reply = NetworkListReply(networks_);
        break;
      case 0x01:
        reply = Acknowledgement(0x01);
        break;
      case 0x10:
        reply = Acknowledgement(0x10);
        on_apply = on_apply_;
        break;
      default:
        return;
    }
    // Copied, not moved, so the next reply gets the same garbage.
    garbage = garbage_;
    size = notification_size_;
  }
  // The lock is released by now, so a callback reached through the host can call a setter or
  // Frames() without blocking on mu_.
  if (!garbage.empty()) host.Notify(link, std::move(garbage));
  // An 11-byte reply at size 8 goes out as 8 bytes and then 3.
  for (std::size_t at = 0; at < reply.size(); at += size) {
    const std::size_t end = std::min(reply.size(), at + size);
    host.Notify(link, Bytes(reply.begin() + static_cast<std::ptrdiff_t>(at),
                            reply.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  if (on_apply) host.RunOnHostThread(std::move(on_apply));
}

}  // namespace lumora::testing
