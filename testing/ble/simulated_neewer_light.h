// A simulated Neewer light behind FakeBleHost: takes the command frames the engine writes
// (checking each checksum), keeps power, brightness, CCT and HSI state, and answers power queries
// in the plain or the addressed form. It can refuse writes, drop its link or stay silent, and it
// advertises a name, a device id and optional manufacturer data.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/ble/ble_advertisement.h"
#include "testing/ble/fake_ble_host.h"

namespace lumora::testing {

class SimulatedNeewerLight {
 public:
  using Bytes = std::vector<std::uint8_t>;

  struct State {
    bool on = false;
    std::optional<int> brightness;
    std::optional<int> kelvin_hundreds;
    std::optional<int> green_magenta;  // as sent, 50 neutral
    std::optional<int> curve;
    std::optional<int> hue;
    std::optional<int> saturation;
  };

  // `mac` is the light's own address, used by the addressed frames and replies.
  SimulatedNeewerLight(FakeBleHost& host, std::string device_id, std::string name,
                       std::optional<Bytes> manufacturer_data = std::nullopt,
                       std::optional<Bytes> mac = std::nullopt);

  const std::string& DeviceId() const { return device_id_; }
  net::BleAdvertisement Advertisement() const;
  void Advertise();

  // Installs the light's script in the host: every accepted write reaches the light.
  void Install(FakeBleHost::ConnectAnswer answer = FakeBleHost::ConnectAnswer::kConnect);
  // Refuses the next `count` writes (-1: all) from now on.
  void RefuseWrites(int count);
  // Refuses writes and answers connects as given, in one change of the script.
  void Behave(int refuse_writes, FakeBleHost::ConnectAnswer answer);
  // Reports the link lost, as if the light went out of range.
  void DropLink();
  void SetSilent(bool silent);
  // Answers power queries in the addressed form (for a light that was addressed).
  void SetAddressedReplies(bool addressed);
  // The light's power changed at the device itself.
  void SetOn(bool on);
  // Sends a power reply now, unasked.
  void ReportPower();

  State Current() const;
  std::vector<Bytes> Frames() const;
  int BadChecksums() const;
  std::optional<std::int32_t> Link() const;

  static Bytes PlainReply(bool on);
  static Bytes AddressedReply(const Bytes& mac, bool on);

 private:
  void OnWrite(FakeBleHost& host, std::int32_t link, const Bytes& bytes);
  FakeBleHost::DeviceScript ScriptLocked();

  FakeBleHost& host_;
  const std::string device_id_;
  const std::string name_;
  const std::optional<Bytes> manufacturer_data_;
  const std::optional<Bytes> mac_;

  mutable std::mutex mu_;
  FakeBleHost::ConnectAnswer answer_ = FakeBleHost::ConnectAnswer::kConnect;
  int refuse_ = 0;
  bool silent_ = false;
  bool addressed_replies_ = false;
  State state_;
  std::vector<Bytes> frames_;
  int bad_checksums_ = 0;
};

}  // namespace lumora::testing
